#pragma once
// An SCL tree of the local IED (IED, logical devices, logical nodes and the
// records under them: datasets, report or GOOSE control blocks) as a Qt item
// model. The tree is read from the engine; a rename through `setData` is one
// step of the document's undo history. When the document changes elsewhere the
// model reads the tree again and, as long as the same elements stand in the
// same places, only announces the names that changed; a changed shape (a
// record added or removed) lays the tree out again.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QAbstractItemModel>
#include <pugixml.hpp>

#include <kvx/scl/control_tree.hpp>

namespace kvx::gui {

class ConfigDocument;

enum class SclTreeNodeKind { ied, ldevice, ln, record };

struct SclTreeNode {
    SclTreeNodeKind kind = SclTreeNodeKind::record;
    QString name;
    pugi::xml_node element;
    SclTreeNode* parent = nullptr;
    std::vector<std::unique_ptr<SclTreeNode>> children;
};
using SclTreeNodes = std::vector<std::unique_ptr<SclTreeNode>>;

/// The nodes of an engine control tree (any record type with a `name` and an
/// `element`).
template <class Leaf>
SclTreeNodes control_tree_nodes(const std::vector<kvx::scl::IedTreeNode<Leaf>>& tree) {
    auto node = [](SclTreeNodeKind kind, const std::string& name, pugi::xml_node element) {
        auto n = std::make_unique<SclTreeNode>();
        n->kind = kind;
        n->name = QString::fromStdString(name);
        n->element = element;
        return n;
    };
    SclTreeNodes out;
    for (const auto& ied : tree) {
        auto i = node(SclTreeNodeKind::ied, ied.name, ied.element);
        for (const auto& ld : ied.children) {
            auto d = node(SclTreeNodeKind::ldevice, ld.name, ld.element);
            for (const auto& ln : ld.children) {
                auto l = node(SclTreeNodeKind::ln, ln.name, ln.element);
                for (const Leaf& leaf : ln.children) l->children.push_back(node(SclTreeNodeKind::record, leaf.name, leaf.element));
                d->children.push_back(std::move(l));
            }
            i->children.push_back(std::move(d));
        }
        out.push_back(std::move(i));
    }
    return out;
}

class SclTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    /// The node's kind as an int (SclTreeNodeKind), for delegates and proxies.
    static constexpr int KindRole = Qt::UserRole + 1;

    /// Reads the tree from the engine.
    using Loader = std::function<SclTreeNodes()>;
    /// Renames a record through the engine (one history step); false when the
    /// engine refuses the name.
    using Renamer = std::function<bool(const SclTreeNode& record, const std::string& new_name)>;

    SclTreeModel(ConfigDocument* document, Loader loader, Renamer renamer = {}, QObject* parent = nullptr);

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    const SclTreeNode* node(const QModelIndex& index) const;
    /// Reads the tree again (what the document's change signal does).
    void refresh();

private:
    QModelIndex index_of(const SclTreeNode* node) const;
    const SclTreeNodes& siblings(const SclTreeNode* node) const;

    Loader loader_;
    Renamer renamer_;
    SclTreeNodes roots_;
    bool applying_ = false;
};

}  // namespace kvx::gui
