/*
 * Joins name parts into the two string forms used here: a logical node name, which is plain
 * concatenation, and a reference path whose parts are separated by "$".
 */
#include "kvx/scl/reference_builder.hpp"

namespace kvx::scl {

std::string SclReferenceBuilder::make_ln_name(std::string_view prefix, std::string_view ln_class,
                                              std::string_view ln_inst) {
    // No separator is put between the parts: "Q0", "XCBR" and "1" give "Q0XCBR1".
    std::string out;
    out.reserve(prefix.size() + ln_class.size() + ln_inst.size());
    out.append(prefix).append(ln_class).append(ln_inst);
    return out;
}

std::string SclReferenceBuilder::ln_display_name(pugi::xml_node ln_element) {
    // An absent attribute reads as an empty string in pugixml, so it adds nothing.
    return make_ln_name(ln_element.attribute("prefix").value(), ln_element.attribute("lnClass").value(),
                        ln_element.attribute("inst").value());
}

std::string SclReferenceBuilder::make_extref_path(std::string_view ied_name, std::string_view ld_inst,
                                                  std::string_view ln_name, std::string_view do_name,
                                                  std::string_view da_name) {
    std::string out;
    out.append(ied_name).append("$").append(ld_inst).append("$").append(ln_name).append("$").append(do_name);
    // An empty data attribute drops its separator too.
    if (!da_name.empty()) out.append("$").append(da_name);
    return out;
}

}  // namespace kvx::scl
