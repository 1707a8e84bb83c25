# cmake -DSRC=<resources> -DDST=<program folder>/resources -P copy_resources.cmake
file(MAKE_DIRECTORY ${DST})
file(COPY ${SRC}/ DESTINATION ${DST}
  PATTERN artwork EXCLUDE
  PATTERN CMakeLists.txt EXCLUDE
  PATTERN copy_resources.cmake EXCLUDE)
