#pragma once
// The row of buttons under the menu bar: the File group (create, load, recent,
// save, close, export and, in admin mode, the spreadsheet import) and the Device
// group (the address field and check, download, upload, reboot). Buttons show
// their icon, or their caption when the icon is missing, and their key as tooltip.
#include <map>
#include <string>
#include <vector>

#include <QFrame>
#include <QPixmap>

#include "menu/menu_core.hpp"

class QAbstractButton;
class QGroupBox;
class QToolButton;

namespace kvx {
class AppSettings;
}

namespace kvx::gui {

class IPComboBox;

class MainToolbar : public QFrame {
    Q_OBJECT
public:
    /// `open_recent` opens the recent-files popup below the given button.
    MainToolbar(QWidget* parent, const CommandTable& commands, std::function<void(QWidget*)> open_recent,
                const std::map<std::string, QPixmap>& icons, const kvx::AppSettings& settings, bool admin_mode);

    IPComboBox* ip_widget() const { return ip_widget_; }
    /// The device buttons by key: "Check", "Download", "Upload", "Reboot".
    const std::map<QString, QAbstractButton*>& ftp_buttons() const { return ftp_buttons_; }
    QToolButton* button(const QString& key) const;
    /// Group captions, button captions and tooltips in the current language.
    void refresh_language();

private:
    QToolButton* add_button(QGroupBox* group, const QString& key, bool caption_without_icon,
                            std::function<void()> command, const std::map<std::string, QPixmap>& icons);

    QGroupBox* file_group_ = nullptr;
    QGroupBox* device_group_ = nullptr;
    IPComboBox* ip_widget_ = nullptr;
    std::map<QString, QAbstractButton*> ftp_buttons_;
    std::map<QString, QToolButton*> buttons_;
};

}  // namespace kvx::gui
