# Third-party libraries, all from Debian packages installed by scripts/bootstrap.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
find_package(pugixml REQUIRED)
# The SCL walks call pugixml's small accessors millions of times on a large
# substation file; linked statically they are plain calls instead of calls
# through the shared library's PLT (about 5% of a large save).
if(TARGET pugixml::static)
  set(KVX_PUGIXML pugixml::static)
else()
  set(KVX_PUGIXML pugixml::pugixml)
endif()
find_package(OpenSSL REQUIRED)
find_package(CURL REQUIRED)
find_package(LibXml2 REQUIRED)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
pkg_check_modules(XLSXWRITER REQUIRED IMPORTED_TARGET xlsxwriter)
find_path(ASIO_INCLUDE_DIR asio.hpp REQUIRED)
add_library(kvx_asio INTERFACE)
target_include_directories(kvx_asio INTERFACE ${ASIO_INCLUDE_DIR})
target_compile_definitions(kvx_asio INTERFACE ASIO_STANDALONE ASIO_NO_DEPRECATED)
target_link_libraries(kvx_asio INTERFACE Threads::Threads)

# Howard Hinnant's date library, built by Debian against the system tz database.
find_package(date REQUIRED)

if(KVX_BUILD_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()
if(KVX_BUILD_GUI)
  find_package(Qt6 REQUIRED COMPONENTS Widgets Test Svg)
endif()
