/*
 * Implements the Host interface in memory. A call from the code under test either appends to a
 * public vector or reads and writes a public field, so a test fills the fields first, runs the
 * code and then inspects them. Questions and file requests are recorded before their answer is
 * drawn, so they show up even when the queue is empty. Nothing is locked, so calls and inspection
 * must not overlap between threads.
 */
#pragma once
// A main window for engine tests: records every log line, message box, question,
// dialog and status text, answers questions and file dialogs from scripted
// queues, and keeps the open configuration's marks as the real window does.
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "kvx/core/host.hpp"

namespace kvx::testing {

class FakeHost : public Host {
public:
    // Compares by level and text together, so a test can match a whole log against a list of
    // expected lines.
    struct Line {
        LogLevel level;
        std::string text;
        bool operator==(const Line&) const = default;
    };
    struct Message {
        MessageKind kind;
        std::string title;
        std::string text;
    };
    struct Question {
        std::string title;
        std::string text;
    };
    struct Status {
        std::string text;
        StatusColor color;
    };

    // Recorded calls.
    std::vector<Line> lines;
    std::vector<Message> messages;
    // Both sorts of question land here in the order asked; which sort it was is not kept.
    std::vector<Question> questions;
    // Open and save requests share this list, so an entry does not tell by itself which method
    // added it.
    std::vector<FileDialogRequest> dialogs;
    std::vector<Status> statuses;
    std::vector<std::pair<std::string, std::string>> focus_requests;
    int settings_saves = 0;

    // Scripted answers, taken in order; when a queue is empty the default applies
    // (no, cancel, dialog cancelled).
    std::deque<bool> yes_no_answers;
    std::deque<Answer> yes_no_cancel_answers;
    // Serves both the open and the save dialog, so paths must be queued in the order the code
    // asks. An entry of nullopt plays a cancelled dialog in the middle of a sequence.
    std::deque<std::optional<std::filesystem::path>> file_answers;

    // Window state.
    std::string address = "";
    // settings() hands out a reference to this object, so a change is visible here at once, with
    // or without save_settings().
    AppSettings app_settings;
    bool dirty = false;
    std::optional<std::string> source;
    std::optional<std::filesystem::path> file_path;

    void log(LogLevel level, std::string_view message) override { lines.push_back({level, std::string(message)}); }

    void show_message(MessageKind kind, std::string_view title, std::string_view text) override {
        messages.push_back({kind, std::string(title), std::string(text)});
    }
    bool ask_yes_no(std::string_view title, std::string_view text) override {
        questions.push_back({std::string(title), std::string(text)});
        return take(yes_no_answers, false);
    }
    Answer ask_yes_no_cancel(std::string_view title, std::string_view text) override {
        questions.push_back({std::string(title), std::string(text)});
        return take(yes_no_cancel_answers, Answer::cancel);
    }
    std::optional<std::filesystem::path> ask_open_file(const FileDialogRequest& request) override {
        dialogs.push_back(request);
        return take(file_answers, std::optional<std::filesystem::path>{});
    }
    std::optional<std::filesystem::path> ask_save_file(const FileDialogRequest& request) override {
        dialogs.push_back(request);
        return take(file_answers, std::optional<std::filesystem::path>{});
    }

    void set_status(std::string_view text, StatusColor color) override { statuses.push_back({std::string(text), color}); }
    std::string address_text() const override { return address; }

    void mark_config_dirty() override { dirty = true; }
    // Replaces both marks, so passing nullopt forgets the earlier source or path;
    // mark_config_dirty() leaves them alone.
    void mark_config_clean(std::optional<std::string> new_source,
                           std::optional<std::filesystem::path> new_path) override {
        dirty = false;
        source = std::move(new_source);
        file_path = std::move(new_path);
    }
    bool config_dirty() const override { return dirty; }
    std::optional<std::string> config_source() const override { return source; }
    std::optional<std::filesystem::path> config_file_path() const override { return file_path; }

    AppSettings& settings() override { return app_settings; }
    void save_settings() override { ++settings_saves; }

    void focus_section_field(std::string_view section, std::string_view field) override {
        focus_requests.emplace_back(std::string(section), std::string(field));
    }

    /// The logged texts of one level, in order.
    std::vector<std::string> texts(LogLevel level) const {
        std::vector<std::string> out;
        for (const auto& l : lines)
            if (l.level == level) out.push_back(l.text);
        return out;
    }

private:
    // Uses up one answer per call. With yes_no_answers holding just true and a fallback of false,
    // the first question gets true and later ones get false.
    template <class T>
    static T take(std::deque<T>& queue, T fallback) {
        // Needed before front(), which is undefined on an empty deque.
        if (queue.empty()) return fallback;
        // Moved out first, because pop_front() destroys the element.
        T value = std::move(queue.front());
        queue.pop_front();
        return value;
    }
};

}  // namespace kvx::testing
