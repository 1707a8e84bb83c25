/*
 * Keeps definitions in a list and finds them through a hash table of indices into it. Adding and
 * finding share one probe, which steps forward until it meets the id or an empty slot; spare slots
 * guarantee that it ends.
 */
#include "type_reach.hpp"

#include <bit>
#include <functional>

namespace kvx::scl {

TypeReach::TypeReach(std::size_t definitions) {
    // For 100 definitions, 216 is rounded up to 256 slots; the power of two lets a mask replace
    // the modulo.
    slots_.resize(std::bit_ceil(definitions * 2 + 16));
    entries_.reserve(definitions);
}

std::uint64_t TypeReach::hash_of(TypeKind kind, std::string_view id) {
    return std::hash<std::string_view>{}(id) + static_cast<std::uint64_t>(kind) * 0x9E3779B97F4A7C15ULL;
}

TypeReach::Slot& TypeReach::slot_of(TypeKind kind, std::string_view id, std::uint64_t hash) {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        Slot& s = slots_[i];
        if (s.entry == EMPTY) return s;
        if (s.hash == hash) {
            const Entry& e = entries_[s.entry];
            if (e.kind == kind && e.id == id) return s;
        }
    }
}

void TypeReach::add(TypeKind kind, std::string_view id, pugi::xml_node definition) {
    const std::uint64_t hash = hash_of(kind, id);
    Slot& s = slot_of(kind, id, hash);
    if (s.entry != EMPTY) {
        entries_[s.entry].definition = definition;
        return;
    }
    // With 256 slots the 128th id still fits and the 129th doubles the table.
    if ((entries_.size() + 1) * 2 > slots_.size()) {
        // More definitions than announced: twice the room, every id placed again.
        std::vector<Slot> old(slots_.size() * 2);
        old.swap(slots_);
        for (const Slot& o : old)
            if (o.entry != EMPTY) slot_of(entries_[o.entry].kind, entries_[o.entry].id, o.hash) = o;
        // The slot found earlier belongs to the old table, so the insertion starts over.
        add(kind, id, definition);
        return;
    }
    s = {hash, static_cast<std::uint32_t>(entries_.size())};
    entries_.push_back({id, definition, kind});
}

// The pointer is valid until a later add makes entries_ reallocate.
TypeReach::Entry* TypeReach::find(TypeKind kind, std::string_view id) {
    const Slot& s = slot_of(kind, id, hash_of(kind, id));
    return s.entry == EMPTY ? nullptr : &entries_[s.entry];
}

}  // namespace kvx::scl
