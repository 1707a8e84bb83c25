/*
 * Builds rows from the engine's signal records and serves them to Qt views, together with the
 * table of existing subscriptions. The two builder functions walk the records from the IED down,
 * append a row per level and enter the rows that can be paired in a map by address. Rows point
 * into the records, so both travel together in one SignalRows. SignalRowModel uses the row itself
 * as the internal pointer of its indexes, which is why new rows come in through a model reset. One
 * filter class serves tree and table, as both give their filter text under the same role.
 */
#include "iec61850/external_reference_models.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <string_view>
#include <utility>

#include <kvx/scl/reference_builder.hpp>

#include "theme/icons.hpp"
#include "widgets/qtr.hpp"

namespace kvx::gui {

using kvx::scl::ExternalNode;
using kvx::scl::ExternalNodeKind;
using kvx::scl::SignalItem;
using kvx::scl::SignalKind;

namespace {

QString q(const std::string& text) { return QString::fromStdString(text); }

// The row's number is the list's size before the append: the third row gets 2. index_of builds
// indexes from this number, so rows may be appended but not inserted or reordered. The returned
// pointer stays valid while the list grows, since the vector moves the unique_ptr and not the row.
SignalRow* add_row(std::vector<std::unique_ptr<SignalRow>>& list, SignalRow* parent, QString text, QString filter) {
    auto row = std::make_unique<SignalRow>();
    row->text = std::move(text);
    row->filter_text = std::move(filter);
    row->parent = parent;
    row->row = static_cast<int>(list.size());
    list.push_back(std::move(row));
    return list.back().get();
}

SignalRow* add_child(SignalRow* parent, QString text, QString filter) {
    return add_row(parent->children, parent, std::move(text), std::move(filter));
}

// emplace keeps the first row when an address occurs twice, so find_address leads to that one. The
// later rows still carry the address and the mark.
void mark(SignalRows& rows, SignalRow* row, const std::string& address, bool busy) {
    row->address = q(address);
    row->mark = busy ? UsageMark::busy : UsageMark::free;
    rows.by_address.emplace(address, row);
}

// --- local inputs -------------------------------------------------------------

/// Data objects of a subscription LN that are no inputs (behaviour, blocking,
/// mode, health and name plate).
bool offered_data_object(const std::string& name) {
    static constexpr std::array<std::string_view, 5> not_inputs{"Beh", "Blk", "Mod", "Health", "NamPlt"};
    return std::find(not_inputs.begin(), not_inputs.end(), name) == not_inputs.end();
}

QString attribute_text(const SignalItem& item) {
    QString text = QStringLiteral(" %1: %2").arg(q(std::string(kvx::scl::kind_name(item.kind))).toUpper(), q(item.name));
    if (!item.bType.empty()) text += QStringLiteral(" [%1]").arg(q(item.bType));
    return text;
}

struct LocalBuild {
    SignalRows& rows;
    const std::set<std::string>& used;
    const std::function<std::string(const SignalItem&)>& address_of;

    // An attribute and its sub-attributes: as deep as the type expansion
    // that produced them (bounded by the type resolver).
    void attribute(SignalRow* parent, const SignalItem& item) {
        SignalRow* row = add_child(parent, attribute_text(item), {});
        row->local = &item;
        const std::string address = address_of(item);
        mark(rows, row, address, used.count(address) > 0);
        for (const SignalItem& child : item.children)
            if (child.kind == SignalKind::bda && child.daName.find("subVal") != std::string::npos) attribute(row, child);
    }
};

// --- external GOOSE data --------------------------------------------------------

bool contains_boolean(const ExternalNode& node) {
    // The node's own type is asked first, then its children at any depth, so a structure counts as
    // soon as one leaf far below it is BOOLEAN.
    if (node.bType == "BOOLEAN") return true;
    return std::any_of(node.children.begin(), node.children.end(), contains_boolean);
}

std::string ln_name(const ExternalNode& member) {
    return kvx::scl::SclReferenceBuilder::make_ln_name(member.prefix, member.lnClass, member.lnInst);
}

// Lays out the rows below the external tree's logical devices. Filter texts are handed down when a
// child is made, so whatever a row adds to its own text, such as the dataset or a path, must be
// there before its first child: a later addition would not reach the rows already below it.
struct ExternalBuild {
    SignalRows& rows;
    const std::set<std::string>& used;

    // A row is found by its own text and by those of the rows above it (IED,
    // logical device, control with its dataset, logical node, data object), so
    // a row that matches a filter shows what lies below it.
    SignalRow* child(SignalRow* parent, QString text) {
        const QString filter = parent->filter_text + QLatin1Char(' ') + text;
        return add_child(parent, std::move(text), filter);
    }
    // Gives the row its node, address, mark and entry in by_address. attribute() calls this before
    // it adds children, so their filter text also holds the path of the enclosing structure.
    void pairable(SignalRow* row, const ExternalNode& node) {
        row->external = &node;
        row->filter_text += QLatin1Char(' ') + q(node.path);
        mark(rows, row, node.path, used.count(node.path) > 0);
    }
    // Below a DO-level member: the attributes that hold a BOOLEAN somewhere.
    void attribute(SignalRow* parent, const ExternalNode& node) {
        if (!contains_boolean(node)) return;
        QString text = QStringLiteral(" %1: %2").arg(q(std::string(kind_name(node.kind))).toUpper(), q(node.name));
        if (!node.bType.empty()) text += QStringLiteral(" [%1]").arg(q(node.bType));
        SignalRow* row = child(parent, text);
        pairable(row, node);
        for (const ExternalNode& c : node.children) attribute(row, c);
    }
    // A DA-level member: one row per segment of its dotted name, shared with
    // the members that have the same leading segments.
    void dotted_member(SignalRow* do_row, const ExternalNode& member) {
        // Example: the members A.b and A.c of one data object. The first makes the row DA: A and
        // under it BDA: b [BOOLEAN]; the second finds DA: A again and adds only BDA: c [BOOLEAN].
        // The last segment alone gets the member's node and address; the rows above it just group.
        if (member.bType != "BOOLEAN") return;
        SignalRow* at = do_row;
        const QStringList parts = q(member.daName).split(QLatin1Char('.'));
        for (int i = 0; i < parts.size(); ++i) {
            QString text = QStringLiteral(" %1: %2").arg(i == 0 ? QStringLiteral("DA") : QStringLiteral("BDA"), parts[i]);
            const bool last = i + 1 == parts.size();
            if (last) {
                at = child(at, text + QStringLiteral(" [%1]").arg(q(member.bType)));
                pairable(at, member);
                return;
            }
            auto found = std::find_if(at->children.begin(), at->children.end(), [&](const auto& r) {
                return !r->external && r->text == text;
            });
            if (found != at->children.end()) {
                at = found->get();
            } else {
                at = child(at, text);
                at->mark = UsageMark::free;  // an intermediate row of a path is never taken itself
            }
        }
    }
    // Groups the flat member list of one control. The maps only find rows again; the order on
    // screen is that of first appearance, because child() appends. Both maps belong to this call,
    // so a logical node published by two controls has its own row under each.
    void control(SignalRow* ld_row, const ExternalNode& gc) {
        SignalRow* gc_row = child(ld_row, QStringLiteral("Goose Control Block: %1").arg(q(gc.name)));
        gc_row->filter_text += QLatin1Char(' ') + q(gc.datSet);
        std::map<std::string, SignalRow*> ln_rows;
        // The FC is part of the key: Ind with ST and Ind with MX give two rows, DO: Ind (ST) and
        // DO: Ind (MX), while two ST members of Ind share one.
        std::map<std::pair<SignalRow*, std::pair<std::string, std::string>>, SignalRow*> do_rows;
        for (const ExternalNode& member : gc.children) {
            const std::string ln = ln_name(member);
            if (ln.empty() || member.doName.empty()) continue;
            SignalRow*& ln_row = ln_rows[ln];
            if (!ln_row) ln_row = child(gc_row, QStringLiteral("Logical Node: %1").arg(q(ln)));
            SignalRow*& do_row = do_rows[{ln_row, {member.doName, member.fc}}];
            if (!do_row) {
                QString text = QStringLiteral(" DO: %1").arg(q(member.doName));
                if (!member.fc.empty()) text += QStringLiteral(" (%1)").arg(q(member.fc));
                do_row = child(ln_row, text);
            }
            if (member.kind == ExternalNodeKind::external_fcda) {
                // The DO row stands for the member itself.
                do_row->external = &member;
                // Set without mark(), so the data object as a whole shows no usage icon and
                // find_address does not lead to it. Pairing happens on the attributes below.
                do_row->address = q(member.path);
                for (const ExternalNode& attr : member.children) attribute(do_row, attr);
            } else {
                dotted_member(do_row, member);
            }
        }
    }
};

}  // namespace

SignalRows local_input_rows(std::shared_ptr<const std::vector<SignalItem>> tree, const std::string& ld_inst,
                            const std::set<std::string>& used_internal,
                            const std::function<std::string(const SignalItem&)>& address_of) {
    SignalRows rows;
    // From here on the records are read through rows, since tree is empty after the move. The
    // shared ownership keeps the rows' local pointers valid for as long as the rows exist.
    rows.local_records = std::move(tree);
    // Counted from 0, as expandToDepth does: 3 opens the data objects, so subVal shows while its
    // sub-attributes stay closed.
    rows.open_depth = 3;  // IED, logical device, logical node, data object
    LocalBuild build{rows, used_internal, address_of};
    for (const SignalItem& ied : *rows.local_records) {
        const QString ied_text = QStringLiteral("IED: %1").arg(q(ied.name));
        SignalRow* ied_row = add_row(rows.roots, nullptr, ied_text, ied_text);
        ied_row->local = &ied;
        for (const SignalItem& ld : ied.children) {
            if (ld.kind != SignalKind::ldevice || (!ld_inst.empty() && ld.name != ld_inst)) continue;
            SignalRow* ld_row = add_child(ied_row, QStringLiteral("Logical Device: %1").arg(q(ld.name)), {});
            ld_row->local = &ld;
            for (const SignalItem& ln : ld.children) {
                if (ln.kind != SignalKind::ln || !ln.lnName.starts_with("GSBIGGIO")) continue;
                SignalRow* ln_row = add_child(ld_row, QStringLiteral("Logical Node: %1").arg(q(ln.lnName)), {});
                ln_row->local = &ln;
                for (const SignalItem& d : ln.children) {
                    if (d.kind != SignalKind::do_ || !offered_data_object(d.name)) continue;
                    SignalRow* do_row = add_child(ln_row, QStringLiteral("DO: %1").arg(q(d.name)), {});
                    do_row->local = &d;
                    for (const SignalItem& a : d.children)
                        if (a.kind == SignalKind::da && a.name == "subVal") build.attribute(do_row, a);
                }
            }
        }
    }
    return rows;
}

// fill_table also calls this, with no used addresses, just for by_address and the filter texts.
// The tree pointer must not be null, since the loop dereferences it; an empty vector gives no
// rows.
SignalRows external_goose_rows(std::shared_ptr<const std::vector<ExternalNode>> tree,
                               const std::set<std::string>& used_external) {
    SignalRows rows;
    rows.external_records = std::move(tree);
    rows.open_depth = 4;  // IED, logical device, control, logical node, data object
    ExternalBuild build{rows, used_external};
    for (const ExternalNode& ied : *rows.external_records) {
        const QString name = q(ied.name);
        const QString ied_text = QStringLiteral("IED: %1").arg(name);
        SignalRow* ied_row = add_row(rows.roots, nullptr, ied_text, ied_text);
        for (const ExternalNode& ld : ied.children) {
            const QString ld_text = QStringLiteral("Logical Device: %1").arg(q(ld.name));
            SignalRow* ld_row = add_child(ied_row, ld_text, name + QLatin1Char(' ') + ld_text);
            for (const ExternalNode& gc : ld.children) build.control(ld_row, gc);
        }
    }
    return rows;
}

// --- SignalRowModel -----------------------------------------------------------------

SignalRowModel::SignalRowModel(QObject* parent)
    : QAbstractItemModel(parent),
      busy_(resource_file("png/tree_flags/busy_select.png")),
      free_(resource_file("png/tree_flags/no_select.png")) {}

// The assignment frees the old rows, to which indexes handed out earlier still point; the reset
// makes views and proxies drop them. A pointer obtained from row() before the call is dead
// afterwards. The new rows stay in place on the heap, so the pointers among them survive the move.
void SignalRowModel::set_rows(SignalRows rows) {
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

// Reads the internal pointer as a row, so the index must come from this model; one from a filter
// model has to go through mapToSource first.
const SignalRow* SignalRowModel::row(const QModelIndex& index) const {
    return index.isValid() ? static_cast<const SignalRow*>(index.internalPointer()) : nullptr;
}

QModelIndex SignalRowModel::index_of(const SignalRow* r) const {
    return r ? createIndex(r->row, 0, const_cast<SignalRow*>(r)) : QModelIndex();
}

QModelIndex SignalRowModel::find_address(const std::string& address) const {
    const auto it = rows_.by_address.find(address);
    return it == rows_.by_address.end() ? QModelIndex() : index_of(it->second);
}

QModelIndex SignalRowModel::index(int r, int column, const QModelIndex& parent) const {
    if (column != 0 || r < 0) return {};
    const auto& list = parent.isValid() ? row(parent)->children : rows_.roots;
    if (r >= static_cast<int>(list.size())) return {};
    return createIndex(r, 0, list[static_cast<std::size_t>(r)].get());
}

QModelIndex SignalRowModel::parent(const QModelIndex& child) const {
    const SignalRow* r = row(child);
    return r ? index_of(r->parent) : QModelIndex();
}

int SignalRowModel::rowCount(const QModelIndex& parent) const {
    if (parent.column() > 0) return 0;
    return static_cast<int>(parent.isValid() ? row(parent)->children.size() : rows_.roots.size());
}

int SignalRowModel::columnCount(const QModelIndex&) const { return 1; }

QVariant SignalRowModel::data(const QModelIndex& index, int role) const {
    const SignalRow* r = row(index);
    if (!r) return {};
    switch (role) {
        case Qt::DisplayRole: return r->text;
        case Qt::DecorationRole:
            if (r->mark == UsageMark::none) return {};
            return r->mark == UsageMark::busy ? busy_ : free_;
        case AddressRole: return r->address;
        case FilterRole: return r->filter_text;
        default: return {};
    }
}

// --- ExtRefTableModel -----------------------------------------------------------------

ExtRefTableModel::ExtRefTableModel(QObject* parent) : QAbstractTableModel(parent) {}

void ExtRefTableModel::set_rows(std::vector<ExtRefRow> rows) {
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

// The element is looked for in all rows before addresses are compared. If rows 0 and 1 hold the
// same two addresses and the record has the element of row 1, the answer is 1; one pass testing
// both would stop at 0. A record without an element is matched by addresses alone.
int ExtRefTableModel::find(const kvx::scl::ExtRefRecord& record) const {
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (record.element && rows_[i].record.element == record.element) return static_cast<int>(i);
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].record.internalAddress == record.internalAddress &&
            rows_[i].record.externalAddress == record.externalAddress)
            return static_cast<int>(i);
    return -1;
}

int ExtRefTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int ExtRefTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 3; }

QVariant ExtRefTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= static_cast<int>(rows_.size())) return {};
    const ExtRefRow& r = rows_[static_cast<std::size_t>(index.row())];
    if (role == FilterRole) return r.filter_text;
    if (role == Qt::TextAlignmentRole && index.column() == ACTION_COLUMN) return int(Qt::AlignCenter);
    if (role != Qt::DisplayRole) return {};
    switch (index.column()) {
        case 0: return q(r.record.internalAddress);
        case 1: return q(r.record.externalAddress);
        default: return qtr("Remove");
    }
}

QVariant ExtRefTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    if (section == 0) return qtr("Internal Address");
    if (section == 1) return qtr("External Address");
    return QString();
}

// Recursive filtering keeps the parents of a matching row, without which a match deep in the tree
// would be out of reach. The page turns it off for the flat table.
ExternalFilterModel::ExternalFilterModel(QAbstractItemModel* source, QObject* parent) : QSortFilterProxyModel(parent) {
    setSourceModel(source);
    setRecursiveFilteringEnabled(true);
}

void ExternalFilterModel::set_text(const QString& text) {
    if (text == text_) return;
    text_ = text;
    invalidate();  // one layout change; the selection follows the rows that stay
}

// The typed text is matched as one piece. A control's name finds the rows below it through their
// inherited filter text, but two words match only if they stand side by side in that order.
bool ExternalFilterModel::filterAcceptsRow(int source_row, const QModelIndex& source_parent) const {
    if (text_.isEmpty()) return true;
    const QModelIndex index = sourceModel()->index(source_row, 0, source_parent);
    return index.data(SignalRowModel::FilterRole).toString().contains(text_, Qt::CaseInsensitive);
}

}  // namespace kvx::gui
