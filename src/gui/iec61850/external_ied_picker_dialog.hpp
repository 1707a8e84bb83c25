#pragma once
// The choice of IEDs to import from a substation file (SCD, SED, SSD) that
// describes many devices: every IED of the file that publishes GOOSE, with its
// manufacturer, type and number of GOOSE controls. Several IEDs may be chosen;
// a filter field narrows a list of hundreds.
#include <string>
#include <vector>

#include <QAbstractTableModel>
#include <QDialog>

#include <kvx/scl/external_file_importer.hpp>

class QLineEdit;
class QPushButton;
class QSortFilterProxyModel;
class QTableView;

namespace kvx::gui {

/// The publishers as rows: IED, manufacturer, type, GOOSE controls.
class PublishingIedModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit PublishingIedModel(std::vector<kvx::scl::PublishingIed> publishers, QObject* parent = nullptr);
    const std::vector<kvx::scl::PublishingIed>& publishers() const { return publishers_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    std::vector<kvx::scl::PublishingIed> publishers_;
};

class ExternalIedPickerDialog : public QDialog {
    Q_OBJECT
public:
    ExternalIedPickerDialog(std::vector<kvx::scl::PublishingIed> publishers, const QString& file_name,
                            QWidget* parent);

    /// Opens the choice and waits; the names chosen, empty when cancelled.
    static std::vector<std::string> run(std::vector<kvx::scl::PublishingIed> publishers, const QString& file_name,
                                        QWidget* parent);

    /// Names of the chosen rows, in list order.
    std::vector<std::string> chosen() const;

    QLineEdit* filter_entry = nullptr;
    QTableView* table = nullptr;
    QPushButton* import_button = nullptr;
    QPushButton* cancel_button = nullptr;
    PublishingIedModel* model = nullptr;
    QSortFilterProxyModel* filter = nullptr;
};

}  // namespace kvx::gui
