#pragma once
// The byte form of a saved SCL document: fixed XML declaration, canonical
// root start tag, each element on its own line indented by three blanks per
// level, leaf text kept as it is (text of blanks and line breaks alone, the
// layout of a file whose element held only a comment, as a line break and the
// element's indentation), empty elements in the short form with a blank before
// the slash, CR LF line ends including a final one.
#include <pugixml.hpp>

#include <cstddef>
#include <functional>
#include <string>
#include <unordered_set>

#include "kvx/core/atomic_file.hpp"

namespace kvx::scl {

/// The canonical root start tag (without the closing ">").
inline constexpr const char* CANONICAL_ROOT_OPEN =
    "<SCL xmlns=\"http://www.iec.ch/61850/2003/SCL\" xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
    "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" version=\"2007\" revision=\"B\" "
    "xsi:schemaLocation=\"http://www.iec.ch/61850/2003/SCL SCL.xsd\"";

/// True when `root` is written with the canonical start tag (an SCL root
/// with attributes), which declares "xsi" itself.
bool writes_canonical_root(pugi::xml_node root);

/// A point the writer waits at: before it writes `element`, `wait` returns
/// (the element's content may still be being prepared while what comes
/// before it is written).
struct WriteBarrier {
    pugi::xml_node element;
    std::function<void()> wait;
};

/// Elements and attributes the writer passes over; the document keeps them.
/// Each is told by its `internal_object()`.
struct WriteOmissions {
    std::unordered_set<const void*> elements;
    std::unordered_set<const void*> attributes;
    bool empty() const { return elements.empty() && attributes.empty(); }
};

/// Serializes a tree whose names carry no prefix other than "xsi" on
/// attributes. An SCL root with attributes gets the canonical start tag; a
/// bare root (or a root of another name) is written as it is, and is given the
/// "xsi" declaration when `uses_xsi` says that prefix occurs below it.
/// `size_hint` (the source size, 0 when unknown) sizes the output buffer once.
/// With a `barrier`, waits there; what `omit` names is not written (an
/// element left with no other child is written empty).
std::string write_scl_document(pugi::xml_node root, bool uses_xsi, std::size_t size_hint = 0,
                               const WriteBarrier* barrier = nullptr, const WriteOmissions* omit = nullptr);
/// The same bytes handed to `sink` in pieces as they are written.
void write_scl_document(pugi::xml_node root, bool uses_xsi, const ByteSink& sink,
                        const WriteBarrier* barrier = nullptr, const WriteOmissions* omit = nullptr);

}  // namespace kvx::scl
