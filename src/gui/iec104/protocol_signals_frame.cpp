/*
 * Puts a signal model and its table together for one section. signal_columns derives the columns
 * from the first signal's fields, the model filters the signals by vtype, and the table hides the
 * columns the section does not list.
 */
#include "iec104/protocol_signals_frame.hpp"

#include <algorithm>

#include <QVBoxLayout>

#include <kvx/iec104/iec104_config.hpp>
#include <kvx/iec104/iec104_tables.hpp>

#include "iec104/editable_table_view.hpp"
#include "models/signal_table_model.hpp"
#include "theme/theme.hpp"

namespace kvx::gui {

namespace {

// One column per field of the first signal, in its order (none without signals).
std::vector<SignalTableModel::Column> signal_columns(const kvx::Iec104Config& config,
                                                     const std::optional<std::string>& vtype) {
    std::vector<SignalTableModel::Column> columns;
    // The columns are worked out once, at construction; a configuration without signals gives a
    // table without columns.
    if (config.do_elements.empty()) return columns;
    const auto& editable = kvx::EDITABLE_COLUMNS;
    for (const auto& [field, value] : config.do_elements.front().items()) {
        // The field name serves as its own heading key unless replaced below.
        SignalTableModel::Column column{field, field};
        // In the commands table the type column holds the command type.
        if (field == "tGI" && vtype == "c") column.heading_key = "TypeCmd";
        column.editable = std::find(editable.begin(), editable.end(), field) != editable.end();
        if (field == "nIOA") column.display = SignalTableModel::CellDisplay::address;
        columns.push_back(std::move(column));
    }
    return columns;
}

}  // namespace

ProtocolSignalsFrame::ProtocolSignalsFrame(QWidget* parent, kvx::Iec104Config& config, ConfigDocument* document,
                                           std::optional<std::string> vtype,
                                           const std::vector<std::string>& visible_columns,
                                           std::function<QString()> table_mode)
    : QWidget(parent) {
    set_style_name(this, "Panel.TFrame");
    // signal_columns reads vtype, so this has to come before set_filter, which is given the moved
    // value.
    model_ = new SignalTableModel(config, document, signal_columns(config, vtype), this);
    model_->set_filter(std::move(vtype));
    // Created after the model has its columns, because the view's constructor measures their
    // headings.
    table_ = new EditableTableView(model_, std::move(table_mode), this);
    table_->set_visible_columns(visible_columns);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(table_);
}

}  // namespace kvx::gui
