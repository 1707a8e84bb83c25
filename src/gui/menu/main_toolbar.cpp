/*
 * Builds the toolbar once in the constructor and afterwards changes just its texts. Each button
 * comes from add_button, which picks icon or caption, wires the command and files the button under
 * its untranslated key. That key also serves for the translation, the tooltip and the icon name,
 * so refresh_language can redo the texts from the stored keys and properties. Commands are copied
 * out of the table during construction; later changes to the table do not reach the buttons.
 */
#include "menu/main_toolbar.hpp"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QToolButton>

#include <kvx/core/app_settings.hpp>

#include "theme/icons.hpp"
#include "theme/theme.hpp"
#include "widgets/ip_combo_box.hpp"
#include "widgets/qtr.hpp"
#include "widgets/tool_tip.hpp"

namespace kvx::gui {

namespace {

// The untranslated key is kept as a property because the title holds translated text, from which
// refresh_language could not find the key again.
QGroupBox* make_group(QWidget* parent, const char* key) {
    auto* group = new QGroupBox(qtr(key), parent);
    group->setProperty("lang_key", QString::fromLatin1(key));
    auto* layout = new QHBoxLayout(group);
    layout->setContentsMargins(8, 4, 8, 6);
    layout->setSpacing(5);
    return group;
}

// An unknown name gives an empty function, which add_button leaves unconnected.
std::function<void()> lookup(const CommandTable& commands, const char* name) {
    const auto it = commands.find(name);
    return it != commands.end() ? it->second : std::function<void()>{};
}

}  // namespace

MainToolbar::MainToolbar(QWidget* parent, const CommandTable& commands, std::function<void(QWidget*)> open_recent,
                         const std::map<std::string, QPixmap>& icons, const kvx::AppSettings& settings,
                         bool admin_mode)
    : QFrame(parent) {
    auto* row = new QHBoxLayout(this);
    // Every group keeps 10 pixels left and right and 5 above and below.
    row->setContentsMargins(10, 5, 10, 5);
    // The 20 pixels are the right 10 of one group plus the left 10 of the next.
    row->setSpacing(20);

    file_group_ = make_group(this, "File");
    add_button(file_group_, "Create", true, lookup(commands, "on_load_template"), icons);
    add_button(file_group_, "Load", true, lookup(commands, "on_load"), icons);
    QToolButton* recent = add_button(file_group_, "Recent", true, {}, icons);
    // Connected here and not through add_button, because the handler needs the finished button as
    // the anchor of the popup.
    connect(recent, &QToolButton::clicked, this, [recent, open_recent] {
        if (open_recent) open_recent(recent);
    });
    add_button(file_group_, "Save", true, lookup(commands, "on_save"), icons);
    add_button(file_group_, "Close config", true, lookup(commands, "on_close_config"), icons);
    add_button(file_group_, "to Excel", true, lookup(commands, "on_excel"), icons);
    if (admin_mode) add_button(file_group_, "Imp_from_xsl", true, lookup(commands, "open_iec104_excel_converter"), icons);
    row->addWidget(file_group_);

    device_group_ = make_group(this, "Device");
    QStringList history;
    // The addresses are read once, at construction.
    for (const std::string& ip : settings.ip_address) history << QString::fromStdString(ip);
    ip_widget_ = new IPComboBox(device_group_, history, settings.recent_ip_addresses_limit, 15, {},
                                lookup(commands, "on_check"));
    ip_widget_->setProperty("tooltip_key", QStringLiteral("IP address device"));
    new ToolTip(ip_widget_, qtr("IP address device"));
    device_group_->layout()->addWidget(ip_widget_);
    // These keys name the entries of ftp_buttons_ as well, so renaming one also affects callers
    // that look the button up there.
    for (const auto& [key, op] : {std::pair{"Check", "on_check"}, std::pair{"Download", "on_download"},
                                  std::pair{"Upload", "on_upload"}, std::pair{"Reboot", "on_reboot"}}) {
        ftp_buttons_[QString::fromLatin1(key)] = add_button(device_group_, key, false, lookup(commands, op), icons);
    }
    row->addWidget(device_group_);
    row->addStretch(1);
}

QToolButton* MainToolbar::add_button(QGroupBox* group, const QString& key, bool caption_without_icon,
                                     std::function<void()> command, const std::map<std::string, QPixmap>& icons) {
    auto* button = new QToolButton(group);
    // Icons are found by the lower-case key, spaces included: "Close config" looks for "close
    // config". Without an icon and with caption_without_icon false, the button carries just its
    // tooltip.
    const std::string icon_name = key.toLower().toStdString();
    const auto icon = icons.find(icon_name);
    if (icon != icons.end()) {
        button->setIcon(button_icon(icon->second));
        button->setIconSize(icon->second.size());
        button->setProperty("icon_name", QString::fromStdString(icon_name));
    } else if (caption_without_icon) {
        button->setText(qtr(key));
        button->setProperty("lang_key", key);
    }
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setAutoRaise(false);
    button->setCursor(Qt::PointingHandCursor);
    button->setProperty("tooltip_key", key);
    new ToolTip(button, qtr(key));
    set_style_name(button, "App.TButton");
    button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    // Calling an empty std::function throws, so a button without a command gets no connection.
    if (command) connect(button, &QToolButton::clicked, this, [command] { command(); });
    group->layout()->addWidget(button);
    // Keys must be unique: a second button with the same key would replace the first here, and
    // refresh_language would no longer reach the first.
    buttons_[key] = button;
    return button;
}

// Answers nullptr for an unknown key, which includes "Imp_from_xsl" outside admin mode.
QToolButton* MainToolbar::button(const QString& key) const {
    const auto it = buttons_.find(key);
    return it != buttons_.end() ? it->second : nullptr;
}

void MainToolbar::refresh_language() {
    for (QGroupBox* group : {file_group_, device_group_}) group->setTitle(qtr(group->property("lang_key").toString()));
    for (const auto& [key, button] : buttons_) {
        // Only buttons that fell back to a caption carry lang_key. Setting text on the others
        // would put a caption beside their icon.
        if (!button->property("lang_key").toString().isEmpty()) button->setText(qtr(key));
        if (ToolTip* tip = ToolTip::of(button)) tip->set_text(qtr(key));
    }
    if (ToolTip* tip = ToolTip::of(ip_widget_)) tip->set_text(qtr("IP address device"));
}

}  // namespace kvx::gui
