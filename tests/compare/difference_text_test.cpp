// The text and JSON forms of a difference tree and its counts, over one small
// hand-made tree with a node of every kind.
#include <gtest/gtest.h>

#include "kvx/compare/difference_text.hpp"
#include "kvx/core/json_text.hpp"

namespace kvx::compare {
namespace {

// Covers the nodes described by old and new values. Positions keep their defaults, which is why
// sample() builds its moved node by hand.
DiffNodePtr node(Change change, Subject subject, std::string name, std::string key, std::string old_value,
                 std::string new_value, std::vector<DiffNodePtr> children = {}) {
    auto n = std::make_shared<DiffNode>();
    n->change = change;
    n->subject = subject;
    n->name = std::move(name);
    n->key = std::move(key);
    n->old_value = std::move(old_value);
    n->new_value = std::move(new_value);
    n->children = std::move(children);
    return n;
}

Difference sample() {
    // The subject is left at its default, which the expected JSON shows as "element".
    auto moved = std::make_shared<DiffNode>();
    moved->change = Change::moved;
    moved->name = "FCDA";
    moved->key = "LD0/XCBR1.Pos [ST]";
    moved->old_position = 3;
    moved->new_position = 1;
    // Old and new value are both "T1": the reference is unchanged and the difference lies in the
    // child below it. The text form says so with "its definition changed" instead of an arrow.
    const auto type_reference = node(Change::changed, Subject::attribute, "lnType", "", "T1", "T1",
                                     {node(Change::added, Subject::element, "DO", "Beh", "", "")});
    // LN has no values of its own and is there only to hold its children. The quotes and the line
    // break in desc exercise the escaping in both forms.
    const auto ln = node(Change::changed, Subject::element, "LN", "XCBR1", "", "",
                         {node(Change::changed, Subject::attribute, "desc", "", "a \"b\"", "c\n"), type_reference});
    Difference d;
    // A group without nodes: the text form leaves it out, the JSON form keeps it with an empty
    // list.
    d.groups.push_back({"Header and History", {}});
    d.groups.push_back({"Configuration",
                        {ln, moved, node(Change::removed, Subject::element, "P", "APPID", "0001", ""),
                         node(Change::renumbered, Subject::element, "signal", "3005", "3001", "3005")}});
    return d;
}

TEST(DifferenceText, EveryKindOfNodeHasItsLine) {
    // Each level indents by two more spaces. Values are quoted and escaped, so a line break inside
    // one cannot split a node's line; names and keys stand bare.
    EXPECT_EQ(difference_text(sample()),
              "Configuration\n"
              "  ~ LN XCBR1\n"
              "    ~ desc: \"a \\\"b\\\"\" -> \"c\\n\"\n"
              "    ~ lnType: \"T1\" (its definition changed)\n"
              "      + DO Beh\n"
              "  > FCDA LD0/XCBR1.Pos [ST]: position 3 -> 1\n"
              "  - P APPID: \"0001\"\n"
              "  # signal 3005: renumbered 3001 -> 3005\n");
    // No differences give no text at all, not even a heading.
    EXPECT_EQ(difference_text(Difference{}), "");
}

TEST(DifferenceText, JsonNamesEveryMemberThatSaysSomething) {
    // Members without content are left out: the removed P has "old" but no "new", LN has neither,
    // and the moved node has "from" and "to" instead. "unlisted" is written even when it is 0.
    EXPECT_EQ(json_text(difference_json(sample()), 1),
              R"({
 "equal": false,
 "groups": [
  {
   "title": "Header and History",
   "differences": []
  },
  {
   "title": "Configuration",
   "differences": [
    {
     "change": "changed",
     "element": "LN",
     "key": "XCBR1",
     "children": [
      {
       "change": "changed",
       "attribute": "desc",
       "old": "a \"b\"",
       "new": "c\n"
      },
      {
       "change": "changed",
       "attribute": "lnType",
       "old": "T1",
       "new": "T1",
       "children": [
        {
         "change": "added",
         "element": "DO",
         "key": "Beh"
        }
       ]
      }
     ]
    },
    {
     "change": "moved",
     "element": "FCDA",
     "key": "LD0/XCBR1.Pos [ST]",
     "from": 3,
     "to": 1
    },
    {
     "change": "removed",
     "element": "P",
     "key": "APPID",
     "old": "0001"
    },
    {
     "change": "renumbered",
     "element": "signal",
     "key": "3005",
     "old": "3001",
     "new": "3005"
    }
   ]
  }
 ],
 "unlisted": 0
})");
}

TEST(DifferenceText, CountsLeaveOutWhatOnlyHoldsDifferences) {
    const Difference d = sample();
    // The count goes down through the children: the tree has seven nodes, and the total is five
    // because LN and lnType only hold others.
    const DiffCounts c = count_differences(d.groups[1].nodes);
    EXPECT_EQ(c.added, 1u);       // the DO below the type reference
    EXPECT_EQ(c.removed, 1u);
    EXPECT_EQ(c.changed, 1u);     // desc; neither LN nor lnType
    EXPECT_EQ(c.moved, 1u);
    EXPECT_EQ(c.renumbered, 1u);
    EXPECT_EQ(c.total(), 5u);
    EXPECT_FALSE(d.equal());
    Difference empty;
    empty.groups.push_back({"Configuration", {}});
    EXPECT_TRUE(empty.equal());
    // Differences counted but not listed are enough to make the result unequal, even with every
    // group empty.
    empty.unlisted = 1;
    EXPECT_FALSE(empty.equal());
}

}  // namespace
}  // namespace kvx::compare
