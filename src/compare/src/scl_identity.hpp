#pragma once
// Which element of one SCL document is which element of the other: the keys
// the standard gives each kind (IED name; LDevice inst; LN prefix, lnClass,
// inst; control blocks and datasets by name; FCDA by its seven fields; ExtRef
// by source and target; ConnectedAP by iedName and apName; GSE by ldInst and
// cbName; P by type ...), where sibling order is meaning, and which attributes
// name a data type instead of holding a value.
#include <pugixml.hpp>

#include <string>
#include <string_view>

namespace kvx::compare::detail {

/// The identity of an element among its siblings of the same kind, as shown
/// to the user ("LD0/XCBR1.Pos.stVal [ST]"); empty for kinds that occur once.
/// `kind` is the element's local name (an element of another namespace is
/// keyed as its namesake of the document namespace).
std::string element_key(pugi::xml_node element, std::string_view kind);

/// True when the order of `child` elements below `parent` is meaning: a
/// dataset's members (a GOOSE subscriber reads by position) and the data
/// objects and attributes of a type (they make the order of the values).
bool order_is_meaning(std::string_view parent, std::string_view child);

/// The data type kinds an attribute can name.
enum class TypeKind { none, lnode, dotype, datype, enumtype };

/// The kind of type `attribute` of an element of `kind` names: lnType of LN0
/// and LN; type of DO and SDO; type of DA and BDA when their bType is Struct
/// or Enum (`btype`). `none` for every other attribute.
TypeKind referenced_type(std::string_view kind, std::string_view attribute, std::string_view btype);

/// The element's own text (its character data children), without the blanks
/// and line ends around it.
std::string_view element_text(pugi::xml_node element, std::string& scratch);

}  // namespace kvx::compare::detail
