#pragma once
// The full save of a document: foreign namespaces stripped, unused data types
// pruned, Address layouts normalised, top-level sections and type definitions
// put in their order, then the byte form of scl_writer.hpp. It changes the
// document it is given in place.
#include <string>

#include "kvx/core/atomic_file.hpp"

namespace kvx::scl {

class Iec61850Config;

class SclSaveProcessor {
public:
    explicit SclSaveProcessor(Iec61850Config& document) : document_(document) {}

    std::string to_bytes();
    /// The same bytes handed to `sink` in pieces, never held whole.
    void write_to(const ByteSink& sink);
    /// Every element keeps only its local name; attributes keep their local
    /// name unless they are XML Schema-instance ones (written "xsi:"); the
    /// namespace declarations go, the root keeps the document namespace as its
    /// default one. Returns whether any "xsi:" attribute is left.
    bool strip_non_scl_namespaces();
    /// Removes the type definitions no logical node reaches.
    void cleanup_unused_datatype_templates();

private:
    /// The steps before the writer; returns whether "xsi" must be declared.
    bool normalize();

    Iec61850Config& document_;
};

}  // namespace kvx::scl
