/*
 * Lets the user choose one or more GOOSE publishers from a list. A table model holds the
 * publishers, and a proxy between it and the view hides rows that do not match the filter text.
 * View rows therefore differ from model rows, and chosen() maps them back before reading names.
 * run() shows the dialog, waits in a local event loop and returns the chosen names, with an empty
 * list standing for a cancelled dialog.
 */
#include "iec61850/external_ied_picker_dialog.hpp"

#include <QEventLoop>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

#include "theme/theme.hpp"
#include "widgets/modal_window_manager.hpp"
#include "widgets/qtr.hpp"

namespace kvx::gui {

namespace {
QString q(const std::string& text) { return QString::fromStdString(text); }
/// The width the dialog opens with.
constexpr int WIDTH = 640;
}  // namespace

PublishingIedModel::PublishingIedModel(std::vector<kvx::scl::PublishingIed> publishers, QObject* parent)
    : QAbstractTableModel(parent), publishers_(std::move(publishers)) {}

// The table is flat: Qt also asks for the children of a cell, and a valid parent must answer with
// zero rows.
int PublishingIedModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(publishers_.size());
}

int PublishingIedModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 4; }

// The column numbers here, the count in columnCount() and the headings in headerData() describe
// the same four columns and must change together.
QVariant PublishingIedModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= static_cast<int>(publishers_.size())) return {};
    const auto& p = publishers_[static_cast<std::size_t>(index.row())];
    if (role == Qt::TextAlignmentRole && index.column() == 3) return int(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole) return {};
    switch (index.column()) {
        case 0: return q(p.name);
        case 1: return q(p.manufacturer);
        case 2: return q(p.type);
        // Column 3, the count. The cast gives QVariant one definite integer type, whatever type
        // the field has.
        default: return static_cast<qulonglong>(p.goose_controls);
    }
}

QVariant PublishingIedModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    static const char* const headings[] = {"IED", "Manufacturer", "Type", "GOOSE controls"};
    return section >= 0 && section < 4 ? qtr(headings[section]) : QVariant();
}

ExternalIedPickerDialog::ExternalIedPickerDialog(std::vector<kvx::scl::PublishingIed> publishers,
                                                 const QString& file_name, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(qtr("Choose external IEDs"));
    set_style_name(this, "Panel.TFrame");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    // File names of substation files are long: the middle gives way, the
    // whole name is in the tooltip, and the label never widens the window.
    auto* heading = new QLabel(this);
    const QString prefix = qtr("IEDs of the file that publish GOOSE") + QStringLiteral(": ");
    const QFontMetrics metrics(heading->font());
    // The name gets what the prefix leaves of the opening width: a prefix of 250 pixels leaves 640
    // - 40 - 250 = 350. The floor of 80 keeps part of the name readable when a translated prefix
    // is long.
    heading->setText(prefix + metrics.elidedText(file_name, Qt::ElideMiddle,
                                                 std::max(80, WIDTH - 40 - metrics.horizontalAdvance(prefix))));
    heading->setToolTip(file_name);
    heading->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addWidget(heading);
    auto* filter_row = new QHBoxLayout();
    filter_row->addWidget(new QLabel(qtr("Filter") + QLatin1Char(':'), this));
    filter_entry = new QLineEdit(this);
    filter_entry->setClearButtonEnabled(true);
    filter_row->addWidget(filter_entry, 1);
    layout->addLayout(filter_row);

    model = new PublishingIedModel(std::move(publishers), this);
    filter = new QSortFilterProxyModel(this);
    filter->setSourceModel(model);
    filter->setFilterCaseSensitivity(Qt::CaseInsensitive);
    filter->setFilterKeyColumn(-1);  // any column: name, manufacturer or type
    table = new QTableView(this);
    table->setModel(filter);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->hide();
    table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    table->horizontalHeader()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    table->horizontalHeader()->setSectionResizeMode(3, QHeaderView::ResizeToContents);
    layout->addWidget(table, 1);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    import_button = new QPushButton(qtr("Import"), this);
    set_style_name(import_button, "Primary.TButton");
    cancel_button = new QPushButton(qtr("Cancel"), this);
    set_style_name(cancel_button, "App.TButton");
    buttons->addWidget(import_button);
    buttons->addWidget(cancel_button);
    layout->addLayout(buttons);
    // Stays disabled until a row is selected, so Return in the filter cannot accept an empty
    // choice.
    import_button->setEnabled(false);
    import_button->setDefault(true);  // Return in the filter imports the chosen rows

    // The typed text is matched literally, so "." or "*" stands for itself. The count column is
    // searched as well: typing 4 also finds rows whose count contains that digit.
    connect(filter_entry, &QLineEdit::textChanged, filter, &QSortFilterProxyModel::setFilterFixedString);
    // Has to follow setModel(), which gives the view its selection model, and precede the
    // selectRow(0) below, whose signal is what enables Import for a single publisher.
    connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { import_button->setEnabled(table->selectionModel()->hasSelection()); });
    // Accepts the whole current selection, not just the row under the mouse.
    connect(table, &QTableView::doubleClicked, this, &QDialog::accept);
    connect(import_button, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel_button, &QPushButton::clicked, this, &QDialog::reject);
    resize(WIDTH, 420);
    // A single publisher is chosen already: Import takes it.
    if (model->rowCount() == 1) table->selectRow(0);
    schedule_titlebar_theme(this, {10, 80, 200});
}

// Returns names in the order of the publisher list, not in the order of clicking. With A, B, C, D
// and A filtered out, selecting D and then B gives view rows 2 and 0, model rows 3 and 1, and
// after sorting the names B, D.
std::vector<std::string> ExternalIedPickerDialog::chosen() const {
    std::vector<int> rows;
    for (const QModelIndex& index : table->selectionModel()->selectedRows()) rows.push_back(filter->mapToSource(index).row());
    std::sort(rows.begin(), rows.end());
    std::vector<std::string> names;
    for (int row : rows) names.push_back(model->publishers()[static_cast<std::size_t>(row)].name);
    return names;
}

std::vector<std::string> ExternalIedPickerDialog::run(std::vector<kvx::scl::PublishingIed> publishers,
                                                      const QString& file_name, QWidget* parent) {
    auto* dialog = new ExternalIedPickerDialog(std::move(publishers), file_name, parent ? parent->window() : nullptr);
    std::vector<std::string> names;
    QEventLoop loop;
    // The selection is read while the dialog is still open, before it goes to the window manager.
    // Any result but Accepted leaves names empty, which is how callers notice a cancel.
    connect(dialog, &QDialog::finished, &loop, [&](int result) {
        if (result == QDialog::Accepted) names = dialog->chosen();
        ModalWindowManager::close(dialog);
        loop.quit();
    });
    ModalWindowManager::open(dialog, parent ? parent->window() : nullptr, dialog->filter_entry);
    loop.exec();
    return names;
}

}  // namespace kvx::gui
