#pragma once
// Which type definitions of a DataTypeTemplates section are reached, marked
// by kind and id. A substation file holds tens of thousands of definitions and
// its logical nodes name them hundreds of thousands of times: the ids live in
// one open-addressed table (a lookup is one hash of the id and, nearly always,
// one probe), and each entry carries its own mark.
#include <pugixml.hpp>

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace kvx::scl {

enum class TypeKind : std::uint8_t { lnode, dotype, datype, enumtype };

class TypeReach {
public:
    struct Entry {
        std::string_view id;
        pugi::xml_node definition;  // the last definition of the id
        TypeKind kind;
        bool reached = false;
    };

    /// Room for about `definitions` ids.
    explicit TypeReach(std::size_t definitions);

    /// Notes a definition; a later one of the same kind and id replaces the
    /// earlier as the one the id stands for.
    void add(TypeKind kind, std::string_view id, pugi::xml_node definition);
    /// The entry of the id, null when none was added.
    Entry* find(TypeKind kind, std::string_view id);

private:
    struct Slot {
        std::uint64_t hash = 0;
        std::uint32_t entry = EMPTY;  // index into entries_
    };
    static constexpr std::uint32_t EMPTY = UINT32_MAX;

    static std::uint64_t hash_of(TypeKind kind, std::string_view id);
    /// The slot holding the id, or the empty slot where it would go.
    Slot& slot_of(TypeKind kind, std::string_view id, std::uint64_t hash);

    std::vector<Slot> slots_;  // a power of two, at most half used
    std::vector<Entry> entries_;
};

}  // namespace kvx::scl
