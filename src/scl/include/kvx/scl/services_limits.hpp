#pragma once
// Limits an IED declares in its Services (ConfDataSet, ConfReportControl,
// GOOSE) and the counts they are compared with.
#include <pugixml.hpp>

#include <string_view>

namespace kvx::scl {

class Iec61850Config;

/// The `tag` child of the first Services element of the document, or null.
pugi::xml_node services_child(const Iec61850Config& config, std::string_view tag);

/// The attribute as a whole number; 0 when absent or not a whole number.
int limit_attribute(pugi::xml_node element, const char* name);

/// Number of `tag` elements anywhere in the local IED (0 without one).
int count_in_local_ied(const Iec61850Config& config, std::string_view tag);

}  // namespace kvx::scl
