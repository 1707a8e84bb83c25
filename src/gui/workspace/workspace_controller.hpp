#pragma once
// The workspace of the active plug-in: its sections in a vertical menu on the
// left and the chosen section's page in the content frame on the right. A page
// is built the first time its section opens and kept while the configuration
// stays open, so switching sections keeps each page as the user left it (pages
// refresh themselves on the document's change signal). It shares its frame with
// the start screen; each empties the frame before drawing.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QString>

#include "widgets/vertical_menu.hpp"

class QPushButton;
class QStackedWidget;

namespace kvx {
class BaseProtocol;
}

namespace kvx::gui {

class WorkspaceController : public QObject {
    Q_OBJECT
public:
    /// Builds the page of a section of the active plug-in inside the content
    /// frame (emptied first) and answers it.
    using SectionOpener = std::function<QWidget*(kvx::BaseProtocol& protocol, const std::string& key,
                                                 QWidget* content_frame)>;

    WorkspaceController(QWidget* parent, std::function<kvx::BaseProtocol*()> protocol, SectionOpener open_section);

    void clear_content_frame();
    void clear_workspace();
    void show_protocol_workspace();
    void open_protocol_data(const std::string& section = "general");
    void open_menu(const std::string& key);
    void on_vertical_menu_select(const std::string& key);
    std::vector<QPushButton*> get_vertical_menu_buttons() const;
    /// Presses the section button at a 0-based position (nothing when out of
    /// range or disabled).
    void invoke_vertical_menu_by_index(int index);
    /// The new plug-in's sections, all disabled (a following open enables them).
    void set_protocol_menu();
    /// Labels translated again and the active section marked again; the
    /// pages are built again in the new language.
    void refresh_language();
    /// Forgets the pages: the configuration they showed is gone.
    void drop_pages();

    bool ready() const { return ready_; }
    const std::string& active_content() const { return active_content_; }
    VerticalMenu* vertical_menu() const { return vertical_menu_; }
    QWidget* content_frame() const { return content_frame_; }
    QWidget* active_frame() const { return active_frame_; }

private:
    void fill_menu();

    QWidget* parent_;
    std::function<kvx::BaseProtocol*()> protocol_;
    SectionOpener open_section_;
    QPointer<QWidget> menu_frame_;
    QPointer<VerticalMenu> vertical_menu_;
    QPointer<QWidget> content_frame_;
    QPointer<QWidget> active_frame_;
    QPointer<QStackedWidget> pages_stack_;
    struct Page {
        QPointer<QWidget> holder;  // the stack's page
        QPointer<QWidget> view;    // what the section opener built in it
    };
    std::map<std::string, Page> pages_;
    std::string active_content_;
    bool ready_ = false;
};

}  // namespace kvx::gui
