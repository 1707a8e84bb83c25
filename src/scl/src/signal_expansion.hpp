#pragma once
// Expansion of DOTypes and DATypes into signal items, shared by the type
// resolver (bare items) and the signal tree builder (items carrying their
// addressing context, filled in while they are built).
#include <string_view>
#include <vector>

#include "kvx/scl/signal_item.hpp"
#include "kvx/scl/type_resolver.hpp"

namespace kvx::scl {

class SignalExpander {
public:
    SignalExpander(const Iec61850Config& config, const TypeIndex& index, TypeExpansion& expansion)
        : config_(config), index_(index), expansion_(expansion) {}

    /// Children of a DOType. With `context` (an LN-level item) every child gets
    /// the LN identity and its DO path below `do_path`; without, SDOs carry
    /// their bare name and attributes no DO path.
    std::vector<SignalItem> do_type_children(pugi::xml_node do_type, const SignalItem* context,
                                             std::string_view do_path);
    /// One DA or BDA item with its BDAs.
    SignalItem attribute(pugi::xml_node element, std::string_view parent_da_name, SignalKind kind,
                         std::string_view parent_fc, const SignalItem* context, std::string_view do_path);

private:
    void attach(SignalItem& item, const SignalItem* context, std::string_view do_path) const;

    const Iec61850Config& config_;
    const TypeIndex& index_;
    TypeExpansion& expansion_;
};

}  // namespace kvx::scl
