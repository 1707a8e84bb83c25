/*
 * Builds a tree of subnetworks, access points and GSEs beside a form for the selected node, and
 * writes edited values to the SCL configuration. Records are read into records_, and tree items
 * carry indexes into that vector; select() and the tree's current-row signal both lead to
 * show_form(), which fills the entries from the records. Typing just restyles an entry, while
 * leaving it goes to commit(), which checks, writes and then calls reload() to read the records
 * again. shown_ holds indexes into records_, so the two belong together. committing_ keeps the
 * page from reloading in the middle of its own write.
 */
#include "iec61850/access_points_view.hpp"

#include <algorithm>

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QSplitter>
#include <QStandardItemModel>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include <kvx/scl/field_checks.hpp>
#include <kvx/scl/field_checks.hpp>
#include <kvx/scl/iec61850_config.hpp>

#include "document/config_document.hpp"
#include "iec61850/field_style.hpp"
#include "iec61850/page_tree.hpp"
#include "theme/theme.hpp"
#include "widgets/edit_restore_support.hpp"
#include "widgets/qtr.hpp"
#include "widgets/tool_tip.hpp"

namespace kvx::gui {

namespace {

namespace checks = kvx::scl::access_point_checks;
using kvx::scl::ValidationResult;

// Rows appear in the form in this order. The source picks the place record_value() reads and
// commit() writes. An attribute row with a key other than "apName" is read as the IED name, so a
// further attribute needs its own branch there and in commit(). FormField keeps pointers into this
// table, which works because it has static storage.
constexpr ApFieldSpec ACCESS_POINT_FORM[] = {
    {"Access Point", ApFieldSource::attribute, "apName",
     "Не порожній. Тільки літери, цифри та _. Має бути унікальний в межах IED."},
    {"IED", ApFieldSource::attribute, "iedName",
     "1..64 символи. Тільки великі латинські літери та цифри.\nПерший символ має бути літерою.\n"
     "TEMPLATE дозволено тільки для ICD-шаблону."},
    {"IP Address", ApFieldSource::address, "IP", "IPv4 адреса, наприклад 192.168.100.114."},
    {"Subnet Mask", ApFieldSource::address, "IP-SUBNET", "Коректна IPv4 маска, наприклад 255.255.255.0."},
    {"Gateway Address", ApFieldSource::address, "IP-GATEWAY",
     "IPv4 або порожнє поле. Якщо задано — має бути в тій самій підмережі."},
    {"MAC Address", ApFieldSource::address, "MAC-Address", "Формат XX-XX-XX-XX-XX-XX. Тільки hex 0-9/A-F."},
    {"OSI AP Title", ApFieldSource::address, "OSI-AP-Title", "Тільки цифри та коми, наприклад 1,1,9999,1."},
    {"OSI AE Qualifier", ApFieldSource::address, "OSI-AE-Qualifier", "Тільки цифри, максимум 5 символів."},
    {"OSI PSEL", ApFieldSource::address, "OSI-PSEL", "Hex 0-9/A-F, максимум 16 символів."},
    {"OSI SSEL", ApFieldSource::address, "OSI-SSEL", "Hex 0-9/A-F, максимум 16 символів."},
    {"OSI TSEL", ApFieldSource::address, "OSI-TSEL", "Hex 0-9/A-F, максимум 8 символів."},
};

// MinTime and MaxTime are child elements of the GSE, the other rows are entries of its address
// map. record_value() reads a child row that is not "MinTime" as MaxTime, so a third child row
// would need a branch of its own.
constexpr ApFieldSpec GSE_FORM[] = {
    {"MAC Address", ApFieldSource::address, "MAC-Address", "Формат XX-XX-XX-XX-XX-XX. Тільки hex 0-9/A-F."},
    {"App ID", ApFieldSource::address, "APPID", "GOOSE APPID. Hex 0-9/A-F, максимум 4 символи, наприклад 0001."},
    {"VLAN Priority", ApFieldSource::address, "VLAN-PRIORITY", "VLAN Priority: число 0..7."},
    {"VLAN ID", ApFieldSource::address, "VLAN-ID",
     "VLAN ID: число 0..4095. Зазвичай 000, якщо VLAN не використовується."},
    {"Min time (ms)", ApFieldSource::child, "MinTime",
     "Мінімальний час повторення GOOSE, мс. Ціле число, не більше MaxTime."},
    {"Max time (ms)", ApFieldSource::child, "MaxTime",
     "Максимальний час повторення GOOSE, мс. Ціле число, не менше MinTime."},
};

// Index into records_, or -1 on a subnetwork row. Qt::UserRole itself is taken by the subnetwork
// name, hence the offset.
constexpr int ApRole = Qt::UserRole + 1;
// Index into the GSEs of the access point, -1 on the access point's own row; a subnetwork row does
// not set it, and selection_of() reads that as -1 too.
constexpr int GseRole = Qt::UserRole + 2;

// An empty name is shown as "SubNetwork". Since that label can't be told from a subnetwork really
// named so, grouping and comparing use the raw name stored under Qt::UserRole and not this text.
QString subnetwork_text(const std::string& name) {
    return QStringLiteral("Sub-network: ") + QString::fromStdString(name.empty() ? "SubNetwork" : name);
}

QString access_point_text(const kvx::scl::AccessPointRecord& ap) {
    return QStringLiteral("Access Point: '%1' - IED: '%2'")
        .arg(QString::fromStdString(ap.apName), QString::fromStdString(ap.iedName));
}

QString gse_text(const kvx::scl::GseRecord& gse) { return QStringLiteral("GSE: ") + QString::fromStdString(gse.cbName); }

// An absent key and a key with an empty value both give an empty string, so the form shows them
// alike and commit() sees no change when the user leaves such a field empty.
std::string address_value(const kvx::scl::AddressMap& address, std::string_view key) {
    auto it = address.find(key);
    return it == address.end() ? std::string() : it->second;
}

}  // namespace

// The GSE flag is tested first because "MAC-Address" occurs in both forms: with the flag it
// follows the GSE rules, without it an empty MAC is accepted. "IP-GATEWAY" has no case and comes
// out valid, since judging it takes the IP and the mask as well; validate_field() and commit()
// therefore call validate_gateway() themselves. The selector limits, 16 for PSEL and SSEL and 8
// for TSEL, match the hints in ACCESS_POINT_FORM.
ValidationResult check_access_point_field(std::string_view key, std::string_view value, bool gse) {
    if (gse) return kvx::scl::validate_gse_setting(key, value, kvx::scl::ACCESS_POINT_GSE_RULES);
    if (key == "MAC-Address") return kvx::scl::validate_mac(value, kvx::scl::Presence::optional);
    if (key == "iedName") return kvx::scl::validate_ied_name(value, true);
    if (key == "apName") return checks::validate_access_point_name(value);
    if (key == "IP") return checks::validate_ipv4(value, true);
    if (key == "IP-SUBNET") return checks::validate_subnet_mask(value);
    if (key == "MAC-Address") return kvx::scl::validate_mac(value, kvx::scl::Presence::optional);
    if (key == "OSI-AP-Title") return checks::validate_osi_ap_title(value);
    if (key == "OSI-AE-Qualifier") return checks::validate_osi_ae_qualifier(value);
    if (key == "OSI-PSEL") return checks::validate_osi_selector(value, 16, "OSI PSEL");
    if (key == "OSI-SSEL") return checks::validate_osi_selector(value, 16, "OSI SSEL");
    if (key == "OSI-TSEL") return checks::validate_osi_selector(value, 8, "OSI TSEL");
    if (kvx::scl::is_gse_setting_key(key))
        return kvx::scl::validate_gse_setting(key, value, kvx::scl::ACCESS_POINT_GSE_RULES);
    return ValidationResult::valid();
}

Iec61850AccessPointsFrame::Iec61850AccessPointsFrame(kvx::scl::Iec61850Config& config, ConfigDocument* document,
                                                     QWidget* parent)
    : QWidget(parent), config_(config) {
    set_style_name(this, "TFrame");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    splitter_ = new QSplitter(Qt::Horizontal, this);
    layout->addWidget(splitter_);

    tree_ = make_page_tree(splitter_);
    model_ = new QStandardItemModel(this);
    tree_->setModel(model_);

    auto* scroll = new QScrollArea(splitter_);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    form_ = new QWidget(scroll);
    set_style_name(form_, "TFrame");
    form_layout_ = new QFormLayout(form_);
    form_layout_->setContentsMargins(20, 20, 20, 20);
    form_layout_->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form_layout_->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    scroll->setWidget(form_);
    splitter_->addWidget(tree_);
    splitter_->addWidget(scroll);
    splitter_->setStretchFactor(0, 1);
    splitter_->setStretchFactor(1, 3);
    // Sizes are set after a delay, when the splitter should have its real width. A width of 1000
    // gives 330 and 670; a width of 300 would give -30 for the form, so it is held at 1. With this
    // as context object the timer does nothing once the page is gone.
    QTimer::singleShot(100, this, [this] { splitter_->setSizes({330, std::max(1, splitter_->width() - 330)}); });

    // Connected after setModel(), because a view gets a new selection model with each model it is
    // given and a connection made earlier would stay on the old one.
    connect(tree_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                // itemFromIndex() returns null for the invalid index that arrives when the model
                // is cleared; selection_of() turns it into -1, as it does a subnetwork row, and
                // the form stays as it was.
                const Selection s = selection_of(model_->itemFromIndex(current));
                if (s.ap >= 0) show_form(s);
            });
    // The page also works without a document; it then follows no changes from outside, while
    // commit() still reloads by itself.
    if (document)
        connect(document, &ConfigDocument::changed, this, [this] {
            if (!committing_) reload();
        });

    records_ = config_.access_points.get_access_points();
    fill_tree();
    if (!records_.empty()) select({0, -1});
}

// The child widgets are deleted by the QWidget destructor, after fields_ and records_ are gone. An
// entry that lost its focus at that point would still call the commit lambda on dead members, so
// the connections are cut here.
Iec61850AccessPointsFrame::~Iec61850AccessPointsFrame() {
    for (const FormField& f : fields_) f.entry->disconnect(this);
}

bool Iec61850AccessPointsFrame::is_local(const kvx::scl::AccessPointRecord& record) const {
    return record.iedName == config_.get_ied_name();
}

// Rebuilds the whole tree from records_. Items store record indexes, so the tree has to be
// refilled or checked by refresh_tree_texts() whenever records_ is replaced. The selection is lost
// here, and callers set it again.
void Iec61850AccessPointsFrame::fill_tree() {
    model_->clear();
    QStandardItem* subnet = nullptr;
    std::string subnet_name;
    for (std::size_t a = 0; a < records_.size(); ++a) {
        const auto& ap = records_[a];
        // The subnetwork of the previous record is reused while the name stays the same; otherwise
        // the top rows are searched. For the names A, B, A the third record finds the first A row
        // again instead of adding another. The null test is needed for a first record with an
        // empty name, which equals the initial subnet_name.
        if (!subnet || ap.subnetwork != subnet_name) {
            // One top node per distinct subnetwork name.
            subnet = nullptr;
            for (int r = 0; r < model_->rowCount(); ++r)
                if (model_->item(r)->data(Qt::UserRole).toString().toStdString() == ap.subnetwork)
                    subnet = model_->item(r);
            if (!subnet) {
                subnet = new QStandardItem(subnetwork_text(ap.subnetwork));
                subnet->setData(QString::fromStdString(ap.subnetwork), Qt::UserRole);
                subnet->setData(-1, ApRole);
                model_->appendRow(subnet);
            }
            subnet_name = ap.subnetwork;
        }
        auto* ap_item = new QStandardItem(access_point_text(ap));
        ap_item->setData(static_cast<int>(a), ApRole);
        ap_item->setData(-1, GseRole);
        for (std::size_t g = 0; g < ap.gse.size(); ++g) {
            auto* gse_item = new QStandardItem(gse_text(ap.gse[g]));
            gse_item->setData(static_cast<int>(a), ApRole);
            gse_item->setData(static_cast<int>(g), GseRole);
            ap_item->appendRow(gse_item);
        }
        subnet->appendRow(ap_item);
    }
    tree_->expandAll();
}

Iec61850AccessPointsFrame::Selection Iec61850AccessPointsFrame::selection_of(const QStandardItem* item) const {
    if (!item || !item->data(ApRole).isValid()) return {};
    return {item->data(ApRole).toInt(), item->data(GseRole).isValid() ? item->data(GseRole).toInt() : -1};
}

// An access point is found by its ApRole index and not by its row, since grouping reorders
// records: with subnetworks A, B, A, record 2 is row 1 under A. GSE rows are appended in record
// order, so there the index is the row.
void Iec61850AccessPointsFrame::select(const Selection& selection) {
    // Walk subnetworks, access points and GSEs for the node of `selection`.
    for (int s = 0; s < model_->rowCount(); ++s) {
        QStandardItem* subnet = model_->item(s);
        for (int a = 0; a < subnet->rowCount(); ++a) {
            QStandardItem* ap = subnet->child(a);
            if (ap->data(ApRole).toInt() != selection.ap) continue;
            QStandardItem* target = ap;
            if (selection.gse >= 0 && selection.gse < ap->rowCount()) target = ap->child(selection.gse);
            const QModelIndex index = target->index();
            // This emits currentChanged, and so calls show_form(), just when the row differs from
            // the current one. The explicit call below covers a row that is current already; after
            // a change of row it returns early.
            tree_->setCurrentIndex(index);
            tree_->scrollTo(index);
            show_form(selection);
            return;
        }
    }
}

// Returns false as soon as the tree no longer fits records_: an index out of range, an access
// point in another subnetwork, or another number of GSEs. Some texts may have been replaced by
// then, which does no harm because reload() refills the tree in that case.
bool Iec61850AccessPointsFrame::refresh_tree_texts() {
    // The same access points and GSEs in the same places: only texts change.
    int seen = 0;
    for (int s = 0; s < model_->rowCount(); ++s) {
        QStandardItem* subnet = model_->item(s);
        for (int a = 0; a < subnet->rowCount(); ++a, ++seen) {
            QStandardItem* ap_item = subnet->child(a);
            const int index = ap_item->data(ApRole).toInt();
            if (index < 0 || index >= static_cast<int>(records_.size())) return false;
            const auto& ap = records_[static_cast<std::size_t>(index)];
            if (ap.subnetwork != subnet->data(Qt::UserRole).toString().toStdString()) return false;
            if (static_cast<int>(ap.gse.size()) != ap_item->rowCount()) return false;
            if (ap_item->text() != access_point_text(ap)) ap_item->setText(access_point_text(ap));
            for (int g = 0; g < ap_item->rowCount(); ++g)
                if (ap_item->child(g)->text() != gse_text(ap.gse[static_cast<std::size_t>(g)]))
                    ap_item->child(g)->setText(gse_text(ap.gse[static_cast<std::size_t>(g)]));
        }
    }
    // Catches records without a row: with 3 access point rows and 4 records the loops above find
    // no mismatch, but 3 is not 4 and the tree is rebuilt.
    return seen == static_cast<int>(records_.size());
}

void Iec61850AccessPointsFrame::reload() {
    // Undo, redo or another page changed the document: read the records again,
    // keep the tree where its shape still holds and show the form's values anew.
    pugi::xml_node shown_element;
    // The node shown is remembered as an XML element before records_ is replaced, because the
    // indexes in shown_ may mean something else afterwards. If an access point is inserted ahead
    // of index 1, the element is found again at index 2.
    if (shown_.ap >= 0 && shown_.ap < static_cast<int>(records_.size())) {
        const auto& ap = records_[static_cast<std::size_t>(shown_.ap)];
        shown_element = shown_.gse >= 0 ? ap.gse[static_cast<std::size_t>(shown_.gse)].element : ap.element;
    }
    std::vector<kvx::scl::AccessPointRecord> old = std::move(records_);
    records_ = config_.access_points.get_access_points();
    bool same = old.size() == records_.size();
    // Same shape means the same elements at the same indexes, not just equal counts; two access
    // points that changed places have to lead to a rebuild, since the tree items hold indexes.
    for (std::size_t a = 0; same && a < old.size(); ++a) {
        same = old[a].element == records_[a].element && old[a].gse.size() == records_[a].gse.size();
        for (std::size_t g = 0; same && g < old[a].gse.size(); ++g) same = old[a].gse[g].element == records_[a].gse[g].element;
    }
    if (same && refresh_tree_texts()) {
        load_form_values();
        return;
    }
    fill_tree();
    for (std::size_t a = 0; a < records_.size(); ++a) {
        if (records_[a].element == shown_element) return select({static_cast<int>(a), -1});
        for (std::size_t g = 0; g < records_[a].gse.size(); ++g)
            if (records_[a].gse[g].element == shown_element) return select({static_cast<int>(a), static_cast<int>(g)});
    }
    if (!records_.empty()) select({0, -1});
    else clear_form();
}

void Iec61850AccessPointsFrame::clear_form() {
    // The fields go before the widgets. If an entry loses its focus while its row is being
    // deleted, its lambda looks the key up through field(), finds nothing and writes nothing.
    fields_.clear();
    while (form_layout_->rowCount() > 0) form_layout_->removeRow(0);
    shown_ = {};
}

void Iec61850AccessPointsFrame::show_form(const Selection& selection) {
    if (selection.ap < 0 || selection.ap >= static_cast<int>(records_.size())) return;
    // A second call for the node already on show leaves the entries alone. select() often gets
    // here twice, once through currentChanged and once directly, and rebuilding the form would
    // throw away its focus and cursor.
    if (selection.ap == shown_.ap && selection.gse == shown_.gse && !fields_.empty()) return;
    clear_form();
    shown_ = selection;
    const bool gse = selection.gse >= 0;
    const ApFieldSpec* begin = gse ? std::begin(GSE_FORM) : std::begin(ACCESS_POINT_FORM);
    const ApFieldSpec* end = gse ? std::end(GSE_FORM) : std::end(ACCESS_POINT_FORM);
    const QFontMetrics metrics(font());
    for (const ApFieldSpec* spec = begin; spec != end; ++spec) {
        auto* label = new QLabel(qtr(spec->label) + QLatin1Char(':'), form_);
        label->setMinimumWidth(metrics.horizontalAdvance(QLatin1Char('0')) * 22);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        auto* entry = new QLineEdit(form_);
        entry->setObjectName(QString::fromLatin1(spec->key));
        entry->setFixedWidth(metrics.horizontalAdvance(QLatin1Char('0')) * 32 + 12);
        set_style_name(entry, "Normal.TEntry");
        new ToolTip(entry, qtr(spec->tooltip));
        entry->setProperty("tooltip_key", QString::fromUtf8(spec->tooltip));
        form_layout_->addRow(label, entry);
        fields_.push_back({spec, entry});
    }
    load_form_values();
    // The lambdas capture the key, a pointer into the static field table, and look the field up
    // when they run. A captured FormField reference would dangle once fields_ is cleared for
    // another form. The key is wrapped in string_view for the comparisons because comparing two
    // char pointers would compare addresses.
    for (const FormField& f : fields_) {
        connect(f.entry, &QLineEdit::textEdited, this, [this, key = f.spec->key] {
            if (const FormField* changed = field(key)) validate_field(*changed);
            if (std::string_view(key) == "MinTime" || std::string_view(key) == "MaxTime") validate_times();
            if (std::string_view(key) == "IP" || std::string_view(key) == "IP-SUBNET") validate_gateway();
        });
        connect(f.entry, &QLineEdit::editingFinished, this, [this, key = f.spec->key] {
            if (const FormField* changed = field(key)) commit(*changed);
        });
        // setText() emits neither textEdited nor editingFinished, so text put back through the
        // setter would not be written by the connections above; the last callback commits it.
        EditRestoreSupport::attach(
            f.entry, [e = f.entry] { return e->text(); }, [e = f.entry](const QString& v) { e->setText(v); },
            [this, key = f.spec->key] {
                if (const FormField* changed = field(key)) commit(*changed);
            });
    }
    // Styles only, once the page is drawn.
    QTimer::singleShot(0, this, [this] { validate_all(); });
}

const Iec61850AccessPointsFrame::FormField* Iec61850AccessPointsFrame::field(std::string_view key) const {
    for (const FormField& f : fields_)
        if (f.spec->key == key) return &f;
    return nullptr;
}

QLineEdit* Iec61850AccessPointsFrame::entry(std::string_view key) const {
    const FormField* f = field(key);
    return f ? f->entry : nullptr;
}

// Needs shown_ to point at an existing record. The result is the stored value, which commit()
// compares with the typed one to tell whether there is anything to write.
std::string Iec61850AccessPointsFrame::record_value(const ApFieldSpec& spec) const {
    const auto& ap = records_[static_cast<std::size_t>(shown_.ap)];
    if (shown_.gse >= 0) {
        const auto& gse = ap.gse[static_cast<std::size_t>(shown_.gse)];
        if (spec.source == ApFieldSource::child) return std::string_view(spec.key) == "MinTime" ? gse.MinTime : gse.MaxTime;
        return address_value(gse.address, spec.key);
    }
    if (spec.source == ApFieldSource::attribute) return std::string_view(spec.key) == "apName" ? ap.apName : ap.iedName;
    return address_value(ap.address, spec.key);
}

std::string Iec61850AccessPointsFrame::form_value(std::string_view key) const {
    const FormField* f = field(key);
    return f ? f->entry->text().toStdString() : std::string();
}

// Names of other IEDs are locked because the rename calls in commit() act on the local IED alone;
// their address fields stay editable. The GSE form has no attribute rows, so nothing is locked
// there.
bool Iec61850AccessPointsFrame::read_only(const FormField& f) const {
    return f.spec->source == ApFieldSource::attribute && !is_local(records_[static_cast<std::size_t>(shown_.ap)]);
}

void Iec61850AccessPointsFrame::load_form_values() {
    if (shown_.ap < 0 || shown_.ap >= static_cast<int>(records_.size())) return;
    for (const FormField& f : fields_) {
        const QString value = QString::fromStdString(record_value(*f.spec));
        // setText() moves the cursor to the end and drops the entry's own undo history, so an
        // unchanged text is left alone. A text that was refused earlier differs from the record
        // and is replaced by the stored value here.
        if (f.entry->text() != value) f.entry->setText(value);
        f.entry->setReadOnly(read_only(f));
    }
    validate_all();
}

void Iec61850AccessPointsFrame::validate_field(const FormField& f) {
    // The user can't correct a locked name, so it is shown as valid whatever it contains.
    if (read_only(f)) return show_check_result(f.entry, ValidationResult::valid());
    // The gateway is judged together with the IP and mask as they stand in the form, so the mark
    // follows typing in these fields before anything is written.
    if (std::string_view(f.spec->key) == "IP-GATEWAY")
        return show_check_result(f.entry, checks::validate_gateway(form_value("IP"), form_value("IP-SUBNET"),
                                                                   f.entry->text().toStdString()));
    show_check_result(f.entry, check_access_point_field(f.spec->key, f.entry->text().toStdString(), shown_.gse >= 0));
}

// Both entries are first styled by their own checks, which also clears a pair mark left from the
// previous text; a refused pair then marks both. In the access point form the two fields don't
// exist and the method returns at once.
void Iec61850AccessPointsFrame::validate_times() {
    const FormField* min = field("MinTime");
    const FormField* max = field("MaxTime");
    if (!min || !max) return;
    validate_field(*min);
    validate_field(*max);
    const ValidationResult range = kvx::scl::validate_min_max_time(form_value("MinTime"), form_value("MaxTime"),
                                                                       kvx::scl::Presence::required);
    if (!range.ok) {
        show_check_result(min->entry, range);
        show_check_result(max->entry, range);
    }
}

void Iec61850AccessPointsFrame::validate_gateway() {
    if (const FormField* g = field("IP-GATEWAY")) validate_field(*g);
}

// The pair check comes last, because the loop's single-field results would overwrite its mark on
// the two time entries.
void Iec61850AccessPointsFrame::validate_all() {
    for (const FormField& f : fields_) validate_field(f);
    validate_times();
}

void Iec61850AccessPointsFrame::commit(const FormField& f) {
    if (read_only(f) || shown_.ap < 0) return;
    const std::string value = kvx::scl::trim_copy(f.entry->text().toStdString());
    const std::string_view key = f.spec->key;
    const bool gse = shown_.gse >= 0;
    ValidationResult check = check_access_point_field(key, value, gse);
    if (key == "IP-GATEWAY") {
        // Here the IP and mask come from the record, not from the entries, so a written gateway is
        // judged against the stored values even while the form holds a text that was refused.
        const auto& address = records_[static_cast<std::size_t>(shown_.ap)].address;
        check = checks::validate_gateway(address_value(address, "IP"), address_value(address, "IP-SUBNET"), value);
    }
    show_check_result(f.entry, check);
    if (key == "MinTime" || key == "MaxTime") validate_times();
    // editingFinished comes on Return and again when the entry loses its focus. The first call
    // writes and reloads, so the second normally finds the value equal to the record and adds no
    // further undo step.
    if (!check.ok || value == record_value(*f.spec)) return;

    auto& ap = records_[static_cast<std::size_t>(shown_.ap)];
    // A change signal during the write would otherwise run reload(), which replaces records_ while
    // ap still refers into it and can clear the fields_ entry that f refers to.
    committing_ = true;
    try {
        if (key == "iedName") {
            config_.rename_local_ied(value);
        } else if (key == "apName") {
            config_.access_points.rename_local_access_point(value);
        } else {
            pugi::xml_node element = gse ? ap.gse[static_cast<std::size_t>(shown_.gse)].element : ap.element;
            auto step = config_.history.step(gse ? "change GOOSE address" : "change address");
            // GSE values are brought to their normal form before writing, so the text read back by
            // reload() may differ from what was typed.
            const std::string written = gse ? kvx::scl::normalize_gse_setting(key, value) : value;
            if (f.spec->source == ApFieldSource::child) config_.values.set_child_text(element, key, written);
            else config_.values.set_address_value(element, key, written);
            step.commit();
        }
    } catch (...) {
        // Without this reset a failed write would leave the page ignoring later changes of the
        // document.
        committing_ = false;
        throw;
    }
    committing_ = false;
    // The records, the tree's texts (a rename changes every ConnectedAP of
    // the IED) and the form follow the document.
    reload();
}

// Picks the first access point whose IED name equals the local one. The entry is looked up when
// each timer fires, so a form rebuilt in between is handled and a missing field ends quietly.
// Focus is set in both runs, at once after the event loop resumes and 100 ms later, and takes over
// from the tree focused above.
bool Iec61850AccessPointsFrame::focus_ied_name_field() {
    const std::string local = config_.get_ied_name();
    for (std::size_t a = 0; a < records_.size(); ++a) {
        if (records_[a].iedName != local) continue;
        select({static_cast<int>(a), -1});
        tree_->setFocus();
        auto focus = [this] {
            QLineEdit* e = entry("iedName");
            if (!e) return;
            e->setReadOnly(false);
            e->setFocus();
            e->selectAll();
        };
        QTimer::singleShot(0, this, focus);
        QTimer::singleShot(100, this, focus);
        return true;
    }
    return false;
}

// Callers name the field "ied_name", while the form's key is "iedName"; another name returns false
// without changing the selection.
bool Iec61850AccessPointsFrame::focus_field(std::string_view field) {
    return field == "ied_name" && focus_ied_name_field();
}

QWidget* make_access_points_view(const Iec61850ViewContext& context) {
    return new Iec61850AccessPointsFrame(context.config, context.document, context.content_frame);
}

}  // namespace kvx::gui
