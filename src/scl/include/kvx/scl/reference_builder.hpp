#pragma once
// Name and path forms of SCL references: LN name = prefix + lnClass + inst;
// ExtRef internal address = IED$LDinst$LN$DO[$DA].
#include <pugixml.hpp>

#include <string>
#include <string_view>

namespace kvx::scl {

struct SclReferenceBuilder {
    static std::string make_ln_name(std::string_view prefix, std::string_view ln_class, std::string_view ln_inst);
    /// prefix + lnClass + inst of an LN0/LN element (absent attributes are empty).
    static std::string ln_display_name(pugi::xml_node ln_element);
    static std::string make_extref_path(std::string_view ied_name, std::string_view ld_inst,
                                        std::string_view ln_name, std::string_view do_name,
                                        std::string_view da_name = {});
};

}  // namespace kvx::scl
