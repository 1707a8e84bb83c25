#pragma once
// Makes the nodes of one comparison and keeps its listing within
// a limit (MAX_LISTED_DIFFERENCES unless told): past it a difference is only counted.
#include <memory>
#include <string>

#include "kvx/compare/difference.hpp"

namespace kvx::compare::detail {

class Listing {
public:
    explicit Listing(std::size_t limit = MAX_LISTED_DIFFERENCES) : limit_(limit) {}

    /// A new difference, or null once the limit is reached.
    std::shared_ptr<DiffNode> difference(Change change, Subject subject, std::string name, std::string key = {}) {
        if (listed_ >= limit_) {
            ++unlisted_;
            return nullptr;
        }
        ++listed_;
        auto node = std::make_shared<DiffNode>();
        node->change = change;
        node->subject = subject;
        node->name = std::move(name);
        node->key = std::move(key);
        return node;
    }
    /// An element that only holds differences below it (not counted).
    static std::shared_ptr<DiffNode> holder(std::string name, std::string key, std::vector<DiffNodePtr> children) {
        auto node = std::make_shared<DiffNode>();
        node->name = std::move(name);
        node->key = std::move(key);
        node->children = std::move(children);
        return node;
    }
    std::size_t unlisted() const { return unlisted_; }

private:
    std::size_t limit_;
    std::size_t listed_ = 0, unlisted_ = 0;
};

}  // namespace kvx::compare::detail
