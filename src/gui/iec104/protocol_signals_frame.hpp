#pragma once
// A signal section of an open ".104" configuration: binary inputs, analog
// inputs, commands or all signals, as an editable table over the
// configuration's own signal list. The table has one column per field of the
// first signal; the section shows its own list of them.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QWidget>

namespace kvx {
class Iec104Config;
}

namespace kvx::gui {

class ConfigDocument;
class EditableTableView;
class SignalTableModel;

class ProtocolSignalsFrame : public QWidget {
    Q_OBJECT
public:
    /// `vtype`: the kind of signals shown ("b", "f", "c"), all without one.
    /// `visible_columns`: the fields shown, in the signal's field order.
    ProtocolSignalsFrame(QWidget* parent, kvx::Iec104Config& config, ConfigDocument* document,
                         std::optional<std::string> vtype, const std::vector<std::string>& visible_columns,
                         std::function<QString()> table_mode);

    EditableTableView* table() const { return table_; }
    SignalTableModel* model() const { return model_; }

private:
    SignalTableModel* model_;
    EditableTableView* table_;
};

}  // namespace kvx::gui
