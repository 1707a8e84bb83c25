// Undo and redo of the XML edit primitives: each step, undone, gives back the
// bytes before it and, redone, the bytes after it; removed nodes come back as
// the very same nodes.
#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "kvx/core/edit_history.hpp"
#include "kvx/core/xml_edits.hpp"

namespace {

using kvx::EditHistory;
using kvx::HistoryEvent;
using kvx::XmlEdits;

// Holds attributes, nested text, an empty element and a comment, so an edit that puts a node back
// in the wrong place shows in the text.
constexpr const char* SOURCE =
    R"(<R a="1" b="2"><X id="x"><Y>text</Y></X><Z id="z"/><!--c--></R>)";

// The order of the members matters: edits is built from doc and history, so both must be declared
// before it, and they are destroyed after it.
struct Fixture {
    pugi::xml_document doc;
    EditHistory history;
    XmlEdits edits{doc, history};
    // parse_default leaves comments out, so parse_comments is added; without it the comment node
    // would be missing from the tree and the expected texts would not match.
    Fixture() { EXPECT_TRUE(doc.load_string(SOURCE, pugi::parse_default | pugi::parse_comments)); }
    pugi::xml_node root() const { return doc.document_element(); }
    std::string bytes() const {
        std::ostringstream out;
        // Raw format adds no indentation or line breaks, so the result can be compared byte for
        // byte. Only the root element is printed, not other children of the document.
        root().print(out, "", pugi::format_raw);
        return out.str();
    }
};

using Edit = void (*)(Fixture&);

struct Case {
    const char* name;
    // A plain function pointer, so the lambdas in the table capture nothing and reach the document
    // through the Fixture they are given.
    Edit edit;
    const char* after;
};

// Each case starts from SOURCE in a new Fixture, so the cases do not build on one another; the
// last string is the text expected after the commit.
const Case CASES[] = {
    {"set existing attribute", [](Fixture& f) { f.edits.set_attribute(f.root(), "b", "9"); },
     R"(<R a="1" b="9"><X id="x"><Y>text</Y></X><Z id="z"/><!--c--></R>)"},
    {"add attribute last", [](Fixture& f) { f.edits.set_attribute(f.root(), "c", "3"); },
     R"(<R a="1" b="2" c="3"><X id="x"><Y>text</Y></X><Z id="z"/><!--c--></R>)"},
    {"add attribute first", [](Fixture& f) { f.edits.prepend_attribute(f.root(), "c", "3"); },
     R"(<R c="3" a="1" b="2"><X id="x"><Y>text</Y></X><Z id="z"/><!--c--></R>)"},
    {"remove first attribute", [](Fixture& f) { f.edits.remove_attribute(f.root(), "a"); },
     R"(<R b="2"><X id="x"><Y>text</Y></X><Z id="z"/><!--c--></R>)"},
    {"empty value removes", [](Fixture& f) { f.edits.set_or_remove_attribute(f.root(), "b", ""); },
     R"(<R a="1"><X id="x"><Y>text</Y></X><Z id="z"/><!--c--></R>)"},
    {"rename attribute in place",
     [](Fixture& f) { f.edits.rename_attribute(f.root(), f.root().attribute("a"), "p:a"); },
     R"(<R p:a="1" b="2"><X id="x"><Y>text</Y></X><Z id="z"/><!--c--></R>)"},
    {"rename element", [](Fixture& f) { f.edits.set_name(f.root().child("X"), "W"); },
     R"(<R a="1" b="2"><W id="x"><Y>text</Y></W><Z id="z"/><!--c--></R>)"},
    {"change text", [](Fixture& f) { f.edits.set_text(f.root().child("X").child("Y"), "new"); },
     R"(<R a="1" b="2"><X id="x"><Y>new</Y></X><Z id="z"/><!--c--></R>)"},
    {"text where none was", [](Fixture& f) { f.edits.set_text(f.root().child("Z"), "t"); },
     R"(<R a="1" b="2"><X id="x"><Y>text</Y></X><Z id="z">t</Z><!--c--></R>)"},
    {"insert before, filled while new",
     [](Fixture& f) {
         // The attribute and the child are added through pugixml directly, not through edits. Undo
         // must take them away together with the new node, and redo must bring them back with it.
         pugi::xml_node n = f.edits.insert_element(f.root(), "N", f.root().child("Z"));
         n.append_attribute("k") = "v";
         n.append_child("M");
     },
     R"(<R a="1" b="2"><X id="x"><Y>text</Y></X><N k="v"><M/></N><Z id="z"/><!--c--></R>)"},
    {"insert after", [](Fixture& f) { f.edits.insert_element_after(f.root(), "N", f.root().child("Z")); },
     R"(<R a="1" b="2"><X id="x"><Y>text</Y></X><Z id="z"/><N/><!--c--></R>)"},
    {"copy appended", [](Fixture& f) { f.edits.insert_copy(f.root(), f.root().child("X")); },
     R"(<R a="1" b="2"><X id="x"><Y>text</Y></X><Z id="z"/><!--c--><X id="x"><Y>text</Y></X></R>)"},
    {"detach first child", [](Fixture& f) { f.edits.detach(f.root().child("X")); },
     R"(<R a="1" b="2"><Z id="z"/><!--c--></R>)"},
    {"move to the front", [](Fixture& f) { f.edits.move(f.root().child("Z"), f.root(), f.root().first_child()); },
     R"(<R a="1" b="2"><Z id="z"/><X id="x"><Y>text</Y></X><!--c--></R>)"},
    {"several edits of one command",
     [](Fixture& f) {
         // Later edits depend on earlier ones: Z moves into X first, so the last line finds it as
         // a child of X. All five edits must be undone and redone as a single step.
         pugi::xml_node x = f.root().child("X");
         f.edits.set_attribute(x, "id", "x2");
         f.edits.move(f.root().child("Z"), x);
         f.edits.detach(x.child("Y"));
         f.edits.remove_attribute(f.root(), "b");
         f.edits.set_attribute(x.child("Z"), "id", "z2");
     },
     R"(<R a="1"><X id="x2"><Z id="z2"/></X><!--c--></R>)"},
};

TEST(XmlEdits, EachEditUndoesAndRedoesByteExact) {
    for (const Case& c : CASES) {
        SCOPED_TRACE(c.name);
        Fixture f;
        const std::string before = f.bytes();
        // Edits made while this object is open are recorded under its name, and commit() turns
        // them into one step of the history.
        auto step = f.history.step(c.name);
        c.edit(f);
        step.commit();
        EXPECT_EQ(f.bytes(), c.after);
        ASSERT_TRUE(f.history.can_undo());
        EXPECT_EQ(f.history.undo_name(), c.name);
        // The second round shows that a redone step can be undone again. As there is just one
        // step, a single undo must leave nothing more to undo.
        for (int round = 0; round < 2; ++round) {
            f.history.undo();
            EXPECT_EQ(f.bytes(), before);
            EXPECT_FALSE(f.history.can_undo());
            f.history.redo();
            EXPECT_EQ(f.bytes(), c.after);
        }
    }
}

TEST(XmlEdits, UndoPutsBackTheSameNode) {
    Fixture f;
    // Handles taken before the deletion. pugixml handles are equal only when they refer to the
    // same node, so a copy put back in the place of X would fail the comparisons below.
    const pugi::xml_node x = f.root().child("X");
    const pugi::xml_node y = x.child("Y");
    {
        auto step = f.history.step("delete");
        f.edits.detach(x);
        step.commit();
    }
    // The root no longer reaches X, but the node behind x still exists, which is what lets undo
    // put it back with its child and text.
    EXPECT_FALSE(f.root().child("X"));
    f.history.undo();
    EXPECT_EQ(f.root().child("X"), x);
    EXPECT_EQ(x.child("Y"), y);
    EXPECT_STREQ(y.child_value(), "text");
}

TEST(XmlEdits, RemovedNodesAreNeverWrittenWithTheRoot) {
    Fixture f;
    auto step = f.history.step("delete");
    f.edits.detach(f.root().child("X"));
    step.commit();
    // document_element() gives the first element below the document, so a removed node kept in
    // front of R would be taken for the root.
    EXPECT_EQ(std::string(f.doc.document_element().name()), "R");
    EXPECT_EQ(f.bytes().find("<X"), std::string::npos);
}

TEST(XmlEdits, FailedCommandLeavesTheDocumentAsItWas) {
    Fixture f;
    const std::string before = f.bytes();
    try {
        // The exception leaves this block before commit(), so the destructor of the step must take
        // back all three edits before the handler is entered.
        auto step = f.history.step("fails");
        f.edits.set_attribute(f.root(), "a", "changed");
        f.edits.detach(f.root().child("Z"));
        f.edits.insert_element(f.root(), "New");
        throw std::runtime_error("refused");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(f.bytes(), before);
    EXPECT_FALSE(f.history.can_undo());
}

TEST(EditHistory, StepsNestCommitOnceAndDropRedoOnANewStep) {
    Fixture f;
    std::vector<std::string> events;
    // Records each event as the number of its enum value and the step name, so the expected list
    // below depends on the numbering of HistoryEvent.
    f.history.listener = [&](HistoryEvent e, const std::string& name) {
        events.push_back(std::to_string(static_cast<int>(e)) + ":" + name);
    };
    {
        auto outer = f.history.step("outer");
        f.edits.set_attribute(f.root(), "a", "5");
        {
            // A nested step joins the outer one when committed: it gets no entry in the history
            // and no event of its own.
            auto inner = f.history.step("inner");
            f.edits.set_attribute(f.root(), "b", "6");
            inner.commit();
        }
        // A nested step that fails takes back only its own change. b returns to 6, the value the
        // inner step left, not to the loaded 2, and the outer step can still be committed.
        try {
            auto failing = f.history.step("inner that fails");
            f.edits.set_attribute(f.root(), "b", "7");
            throw std::runtime_error("no");
        } catch (const std::runtime_error&) {
        }
        outer.commit();
    }
    EXPECT_EQ(f.history.size(), 1u);
    EXPECT_EQ(f.root().attribute("b").value(), std::string("6"));
    {
        // A step without operations adds nothing to the history when committed and reports no
        // event.
        auto nothing = f.history.step("no change");
        f.edits.set_attribute(f.root(), "a", "5");  // same value: no operation
        nothing.commit();
    }
    EXPECT_EQ(f.history.size(), 1u);
    f.history.undo();
    EXPECT_TRUE(f.history.can_redo());
    EXPECT_EQ(f.history.redo_name(), "outer");
    {
        // A new change after an undo drops the undone step, so "other" takes the place of "outer"
        // and the size stays 1.
        auto other = f.history.step("other");
        f.edits.set_attribute(f.root(), "a", "8");
        other.commit();
    }
    EXPECT_FALSE(f.history.can_redo());
    EXPECT_EQ(f.history.size(), 1u);
    // 0 is reported for a committed step and 2 for an undo. The two nested steps and the one
    // without a change do not appear.
    const std::vector<std::string> expected{"0:outer", "2:outer", "0:other"};
    EXPECT_EQ(events, expected);
}

TEST(EditHistory, AmendJoinsTheTopStepAndKeepsEarlierStepsReplayable) {
    Fixture f;
    const std::string loaded = f.bytes();
    {
        auto s = f.history.step("first");
        f.edits.set_attribute(f.root(), "a", "2");
        s.commit();
    }
    const std::string after_first = f.bytes();
    {
        auto s = f.history.step("second");
        f.edits.detach(f.root().child("X"));
        s.commit();
    }
    {
        // The normalisation of a save: reorders what the second step left.
        auto s = f.history.amend();
        // Without a node to stand before, move puts Z last, behind the comment. It is then renamed
        // in its new place.
        f.edits.move(f.root().child("Z"), f.root());
        f.edits.set_name(f.root().child("Z"), "Zn");
        s.commit();
    }
    const std::string saved = f.bytes();
    EXPECT_EQ(saved, R"(<R a="2" b="2"><!--c--><Zn id="z"/></R>)");
    // The amendment adds no entry and no name: the top step is still "second", now with the move
    // and the rename in it.
    EXPECT_EQ(f.history.size(), 2u);
    EXPECT_EQ(f.history.undo_name(), "second");
    // One undo takes back the amendment and the deletion together. Had the amendment been left out
    // of the step, Z would stay renamed and last, and the text would differ from the one after the
    // first step.
    f.history.undo();
    EXPECT_EQ(f.bytes(), after_first);
    f.history.undo();
    EXPECT_EQ(f.bytes(), loaded);
    f.history.redo();
    f.history.redo();
    EXPECT_EQ(f.bytes(), saved);
}

TEST(EditHistory, AmendWithNothingBelowKeepsNoStepAndDropsRedo) {
    Fixture f;
    {
        auto s = f.history.step("edit");
        f.edits.set_attribute(f.root(), "a", "2");
        s.commit();
    }
    f.history.undo();
    {
        // The only step has been undone, so there is none on the undo side for the amendment to
        // join.
        auto s = f.history.amend();
        f.edits.detach(f.root().child("X"));
        s.commit();
    }
    // The deletion stays in the document but cannot be undone. The undone edit can no longer be
    // redone either, because it was recorded for a document that still had X; a keeps its loaded
    // value 1.
    EXPECT_FALSE(f.history.can_undo());
    EXPECT_FALSE(f.history.can_redo());
    EXPECT_EQ(f.bytes(), R"(<R a="1" b="2"><Z id="z"/><!--c--></R>)");
}

TEST(EditHistory, AnEditOutsideAStepClearsTheHistory) {
    Fixture f;
    {
        auto s = f.history.step("edit");
        f.edits.set_attribute(f.root(), "a", "2");
        s.commit();
    }
    // No step is open, so the deletion takes effect without being recorded. The earlier step no
    // longer fits the document and is dropped, while its result, a="2", stays.
    f.edits.detach(f.root().child("X"));
    EXPECT_FALSE(f.history.can_undo());
    EXPECT_EQ(f.bytes(), R"(<R a="2" b="2"><Z id="z"/><!--c--></R>)");
}

}  // namespace
