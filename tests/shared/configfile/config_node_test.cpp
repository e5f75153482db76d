/*
 * Exercises a tree of config_node objects as it is searched, edited, copied, sorted and read
 * through typed getters. Many tests parse a short text into the fixture's `file` with read(), act
 * on its nodes, and compare a literal with a getter's result or with shown(), which renders a tree
 * as one line. Warnings collect apart from the tree until messages() fetches them, so a getter has
 * to run before its message is checked. Ownership is covered too: which calls hand a node or text
 * to the caller, and which copies must outlive their source.
 */
#include "shared/configfile/config_node.h"

#include <gmock/gmock.h>
#include <functional>

#include "shared/configfile/string_pool.h"
#include "support/attribute_files.h"
#include "support/hook_text.h"

namespace {

using test::shown;
using test::text;

// GoogleTest builds a new fixture for each test, so none sees nodes or messages left by another.
// Protected inheritance lets the test bodies use `file`, read() and messages() directly.
class ConfigNode : public testing::Test, protected test::AttributeFiles {
protected:
    // Joins the names of the children that are not hidden, in sibling order. There is no
    // separator, so the result is unambiguous only while the tests use one-letter names.
    std::string childNames() const {
        std::string names;
        for (auto* node = file.first_child(true); node; node = node->next_sibling(true)) {
            names += node->name();
        }
        return names;
    }
};

TEST_F(ConfigNode, RemovingAChildLeavesItsNamesakesFindable) {
    config_node* first = file.add_child("a");
    config_node* second = file.add_child("a");
    config_node* third = file.add_child("a");
    // With true the removed node is not handed back, and `second` must not be used again. The
    // lookup then yields `third`: of several namesakes, the one added last is found.
    EXPECT_EQ(file.remove_child(second, true), nullptr);
    EXPECT_EQ(file.find_child("a"), third);
    // With false the node leaves the tree alive and the caller owns it, hence the unique_ptr.
    const std::unique_ptr<config_node> removed(file.remove_child_named("a", false));
    EXPECT_EQ(removed.get(), third);
    // `third` is no longer a child, so despite the true it comes back untouched. Were it destroyed
    // here, `removed` would free it a second time.
    EXPECT_EQ(file.remove_child(third, true), third);
    EXPECT_EQ(file.find_child("a"), first);

    first->add_int32("x", 1);
    file.add_child("b");
    // The name passed in belongs to the very node being replaced, so it must stay readable until
    // the new node has its own copy. The new "a" is empty and stands last.
    file.replace_child(first->name());
    EXPECT_EQ(shown(file), "b{} a{}");
    file.remove_child_named("a", true);
    EXPECT_EQ(file.find_child("a"), nullptr);
}

TEST_F(ConfigNode, ChildrenAreSortedMovedAndHidden) {
    ASSERT_TRUE(read(R"(d { k = "b" } c { j = "a" } b { k = "C" j = "z" } a { k = "C" })"));
    // Case counts here: "C" sorts before "b", so b and a precede d. Nodes lacking a key go last: a
    // has no j and follows b, and c has no k and ends the row.
    file.sort_children("k", "j", false, false);
    EXPECT_EQ(childNames(), "badc");
    // Now c, which lacks k, comes first, and "b" precedes "C" because case is ignored. Nodes b and
    // a, equal in k, keep their order.
    file.sort_children("k", "j", true, true);
    EXPECT_EQ(childNames(), "cdba");
    file.sort_children_by_name();
    const config_node* later = file.add_child("c");
    // Both nodes named c move ahead of the rest, the newer one foremost, turning "abcdc" into
    // "ccabd". The e added afterwards still goes to the end.
    file.bring_to_front("c");
    file.add_child("e");
    EXPECT_EQ(childNames(), "ccabde");
    EXPECT_EQ(file.first_child(false), later);

    file.find_child("c")->set_hidden(true);
    file.find_child("e")->set_hidden(true);
    EXPECT_EQ(childNames(), "cabd");
    EXPECT_EQ(file.child_count(true), 4u);
}

TEST_F(ConfigNode, CopiesAreIndependentEvenOfTheTreeTheyJoin) {
    ASSERT_TRUE(read(R"(a { s = "t" l = { "x" } b.n = 1 })"));
    const auto whole = file.clone();
    config_node* a = file.find_child("a");
    // Copies a into its own child b under the name c. The copy has to be complete before it is
    // attached, or it would contain itself without end; the inner b therefore has no c.
    a->find_child("b")->copy_child(a, true, "c");
    a->append_str("s", "u");
    a->append_str_list("l", "y");
    EXPECT_EQ(shown(file), "a{s='tu' l=['x','y'] b{n=1 c{s='t' l=['x'] b{n=1}}}}");
    EXPECT_EQ(shown(*whole), "a{s='t' l=['x'] b{n=1}}");
    EXPECT_STREQ(whole->find_grandchild("a", "b")->path_name(true).get(), "a.b");

    config_node other(nullptr);
    other.add_int32("s", 1);
    // With false an attribute that is already present wins, so s stays 1 and only l arrives.
    // Children are not merged: b is absent from the result.
    other.merge_attributes(a, false);
    EXPECT_EQ(shown(other), "s=1 l=['x','y']");
    other.merge_attributes(a, true);
    // The source is the tail of the list being replaced, so it must be copied before the old
    // elements are freed.
    EXPECT_TRUE(other.set_str_list_from("l", other.get_str_list("l")->next));
    EXPECT_EQ(shown(other), "s='tu' l=['y']");
}

TEST_F(ConfigNode, TheFirstAttributeOfANameCountsAmongFewOrMany) {
    // Between the two x records lie either no others or a hundred, and the answers must not depend
    // on that. Setting and removing touch the first x; once it is gone, the second shows through
    // with 2.
    for (const int others : {0, 100}) {
        config_node node(nullptr);
        node.add_int32("x", 1);
        for (int i = 0; i < others; ++i) node.set_int32(std::to_string(i).c_str(), i);
        node.add_int32("x", 2);
        EXPECT_TRUE(node.set_str("x", "t"));
        EXPECT_STREQ(node.get_str("x", nullptr), "t");
        EXPECT_TRUE(node.remove_attribute("x"));
        EXPECT_EQ(node.get_int32("x", 0), 2);
    }
}

TEST_F(ConfigNode, GettersConvertOnlyWhereTheySaySo) {
    ASSERT_TRUE(read(R"(n = -1 w = 0x100000000 hex = "0x10" tail = "1x" big = "0x100000000"
                        word = " Yes" a.b.n = 3)"));
    // A 64-bit value is not cut down to 32 bits, and the plain getter does not parse text, so both
    // calls give the default.
    EXPECT_EQ(file.get_int32("w", 7), 7);
    EXPECT_EQ(file.get_int32("hex", 7), 7);
    EXPECT_EQ(file.get_required_int64("n", 7), -1);
    // The extra true widens without the sign: the 32 bits of -1 become 4294967295.
    EXPECT_EQ(file.get_required_int64("n", 7, true), 0xFFFFFFFF);
    EXPECT_EQ(file.get_required_int32_or_text("hex", 7), 16);
    // The whole text must be a number that fits the type. "1x" has a tail, and "0x100000000" needs
    // 33 bits, so it is accepted only by the 64-bit getter below.
    EXPECT_EQ(file.get_required_int32_or_text("tail", 7), 7);
    EXPECT_EQ(file.get_required_int32_or_text("big", 7), 7);
    EXPECT_EQ(file.get_required_int64_or_text("big", 7), 0x100000000);
    // get_bool does not interpret text, whereas attribute_bool accepts " Yes" in spite of its
    // leading blank and capital.
    EXPECT_FALSE(file.get_bool("word", false));
    EXPECT_TRUE(config_node::attribute_bool(file.find_attribute("word")));
    EXPECT_EQ(file.grandchild_get_required_int32("a", "b", "n", 7), 3);
    EXPECT_EQ(file.child_get_required_int32("absent", "n", 7), 7);
    // Neither unparsable text nor an absent child counts as a missing required attribute, so
    // nothing is reported.
    EXPECT_EQ(messages(), "");
    EXPECT_FALSE(file.misses_required_attribute());
}

TEST_F(ConfigNode, NewAttributesAndListsKeepTheirTypes) {
    using enum AttributeType;
    for (const AttributeType type : {Str, Int32, Int64, StrList, Int32List}) {
        // Adding never replaces a namesake: five records called e result, each holding the empty
        // value of its type.
        file.new_attribute(type, "e");
    }
    file.add_str_list("texts", "t");
    file.add_int32_list("numbers", 1);
    file.append_int32_list("numbers", 2);
    file.set_int32_list_from("rest", file.get_required_int32_list("numbers")->next);
    EXPECT_EQ(shown(file), "e='' e=0 e=0L e=[] e=[] texts=['t'] numbers=[1,2] rest=[2]");
    EXPECT_EQ(file.get_int32_list("texts"), nullptr);

    std::vector<int32_t> as_numbers;
    // Walks all eight records, duplicates included. attribute_int32 answers -1 for any other type,
    // so a stored -1 could not be told apart from a mismatch.
    for (auto* record = file.first_attribute(); record; record = file.next_attribute(record)) {
        as_numbers.push_back(config_node::attribute_int32(record));
    }
    EXPECT_THAT(as_numbers, testing::ElementsAre(-1, 0, -1, -1, -1, -1, -1, -1));
}

TEST_F(ConfigNode, RequiredGettersWarnAboutMissingAndMistypedAttributes) {
    // The inner node has no name, which is why its path ends in a dot, "a.". The reader turns \t
    // in the path into a real tab, and that control character draws the filename warning.
    ASSERT_TRUE(read(R"(a { { on = "yes" path = "c:\temp" } })"));
    const config_node* node = file.find_child("a")->first_child(false);
    EXPECT_FALSE(node->get_required_bool("on", false));
    EXPECT_EQ(node->get_required_int32_or_text("absent", 7), 7);
    node->get_required_filename("path", nullptr);
    node->get_filename("absent", "c:/temp");
    EXPECT_TRUE(node->misses_required_attribute());
    EXPECT_EQ(
        messages(),
        "warning: \"f:a.\": is missing required int32 attribute \"on\"\n"
        "warning: \"f:a.\": is missing required str attribute \"absent\"\n"
        "warning: filename attribute \"path\" appears to not have been backslashed \"c:\temp\"");
}

// Joins the elements with commas. A null list gives kNull, so that a missing list fails a
// comparison with real texts.
std::string texts(const config_node::StrElement* first) {
    if (!first) return test::kNull;
    std::string all(first->value.view());
    for (auto* element = first->next; element; element = element->next) {
        all += "," + std::string(element->value.view());
    }
    return all;
}

std::string missing(const char* path, const char* type, const char* name) {
    return std::string("warning: \"") + path + "\": is missing required " + type + " attribute \"" +
           name + "\"";
}

TEST_F(ConfigNode, GettersOfChildrenAndOfQuotedTextsAnswerAsTheirNamesSay) {
    ASSERT_TRUE(read(R"(s = "a\"b'\\" t = "\t\"\x02" l = { "x", "y" } n = 1
                        c { s = "t" n = -1 w = 0x100000000 z = 0 v = "yes" }
                        a.b { s = "u" n = -2 }
                        a.b.c.d = 1)"));
    using Get = std::function<std::string(const config_node&)>;
    // Each row holds a getter call, its result as text, and the warning it causes. An absent child
    // or grandchild silently yields the default, while an existing node whose attribute is missing
    // or of the wrong type is reported. Defaults are quoted or escaped like real values, except
    // that a null default stays null.
    const struct {
        Get get;
        std::string value;
        std::string message = "";
    } cases[] = {
        {[](auto& f) { return text(f.child_get_str("c", "s", "d")); }, "t"},
        {[](auto& f) { return text(f.child_get_str("c", "n", "d")); }, "d"},
        {[](auto& f) { return text(f.child_get_str("none", "s", "d")); }, "d"},
        {[](auto& f) { return text(f.child_get_required_str("c", "s", "d")); }, "t"},
        {[](auto& f) { return text(f.child_get_required_str("c", "w", "d")); }, "d",
         missing("f:c", "str", "w")},
        {[](auto& f) { return text(f.child_get_required_str("none", "s", "d")); }, "d"},
        {[](auto& f) { return std::to_string(f.child_get_int64("c", "n", 7)); }, "-1"},
        {[](auto& f) { return std::to_string(f.child_get_int64("c", "w", 7)); }, "4294967296"},
        {[](auto& f) { return std::to_string(f.child_get_int64("c", "s", 7)); }, "7"},
        {[](auto& f) { return std::to_string(f.child_get_required_int64("c", "n", 7)); }, "-1"},
        {[](auto& f) { return std::to_string(f.child_get_required_int64("c", "s", 7)); }, "7",
         missing("f:c", "int64", "s")},
        {[](auto& f) { return std::to_string(f.child_get_required_int64("none", "n", 7)); }, "7"},
        {[](auto& f) { return std::to_string(f.child_get_bool("c", "n", false)); }, "1"},
        {[](auto& f) { return std::to_string(f.child_get_bool("c", "z", true)); }, "0"},
        {[](auto& f) { return std::to_string(f.child_get_bool("c", "v", false)); }, "0"},
        {[](auto& f) { return std::to_string(f.child_get_bool("none", "n", true)); }, "1"},
        {[](auto& f) { return text(f.grandchild_get_required_str("a", "b", "s", "d")); }, "u"},
        {[](auto& f) { return text(f.grandchild_get_required_str("a", "b", "n", "d")); }, "d",
         missing("f:a.b", "str", "n")},
        {[](auto& f) { return text(f.grandchild_get_required_str("a", "c", "s", "d")); }, "d"},
        {[](auto& f) { return std::to_string(f.grandchild_get_required_int64("a", "b", "n", 7)); },
         "-2"},
        {[](auto& f) { return std::to_string(f.grandchild_get_required_int64("a", "b", "s", 7)); },
         "7", missing("f:a.b", "int64", "s")},
        {[](auto& f) { return std::to_string(f.grandchild_get_required_int64("c", "b", "n", 7)); },
         "7"},
        {[](auto& f) { return text(f.get_required_str_dquoted("s", "d")); }, R"("a\"b\'\\")"},
        {[](auto& f) { return text(f.get_required_str_dquoted("n", "d")); }, R"("d")",
         missing("f:", "str", "n")},
        {[](auto& f) { return text(f.get_required_str_dquoted("n", nullptr)); }, test::kNull,
         missing("f:", "str", "n")},
        {[](auto& f) { return text(f.get_required_str_escaped("t", "d")); }, R"(\t\"\2)"},
        {[](auto& f) { return text(f.get_required_str_escaped("l", "d\n")); }, R"(d\n)",
         missing("f:", "str", "l")},
        {[](auto& f) { return texts(f.get_required_str_list("l")); }, "x,y"},
        {[](auto& f) { return texts(f.get_required_str_list("s")); }, test::kNull,
         missing("f:", "str_list", "s")},
        {[](auto& f) { return texts(f.get_required_str_list("none")); }, test::kNull,
         missing("f:", "str_list", "none")},
    };
    for (const auto& expected : cases) {
        // Prints the row's index, since a lambda has no readable name in a failure message.
        SCOPED_TRACE(&expected - cases);
        EXPECT_EQ(expected.get(file), expected.value);
        // All rows share one `file`, so this holds only because messages() returns what has
        // arrived since its last call.
        EXPECT_EQ(messages(), expected.message);
    }
}

TEST_F(ConfigNode, AGreatGrandchildIsFoundOnlyAlongThePath) {
    ASSERT_TRUE(read("a.b.c.d = 1\nb.c.d = 2"));
    const config_node* found = file.find_great_grandchild("a", "b", "c");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->get_int32("d", 0), 1);
    // Here d is an attribute, not a node. The next lookup leaves out b, and no level of the path
    // may be skipped.
    EXPECT_EQ(file.find_great_grandchild("a", "b", "d"), nullptr);
    EXPECT_EQ(file.find_great_grandchild("a", "c", "d"), nullptr);
    EXPECT_EQ(file.find_great_grandchild(nullptr, "b", "c"), nullptr);
}

TEST_F(ConfigNode, RecordsReadAsWideNumbersAndAsIntegerLists) {
    // Must come before read(): it makes { 3, 4 } an integer list.
    file.set_int_lists(true);
    ASSERT_TRUE(read(R"(n = -2 w = 0x100000000 t = "5" l = { 3, 4 } e = { "x" })"));
    std::vector<int64_t> wide;
    std::vector<std::string> firsts;
    for (auto* record = file.first_attribute(); record; record = file.next_attribute(record)) {
        // Narrow integers are widened, so -2 stays -2; text such as "5" is not parsed and gives
        // -1, as lists do.
        wide.push_back(config_node::attribute_int64(record));
        const auto* first = config_node::attribute_int32_list(record);
        firsts.push_back(first ? std::to_string(first->value) : test::kNull);
    }
    EXPECT_THAT(wide, testing::ElementsAre(-2, 0x100000000, -1, -1, -1));
    EXPECT_THAT(firsts,
                testing::ElementsAre(test::kNull, test::kNull, test::kNull, "3", test::kNull));
}

// The sanitizer sees a leak or a second free.
TEST_F(ConfigNode, CopiedArgumentsCanBeLeftToAPool) {
    ASSERT_TRUE(read(R"(l = { "a", "b" })"));
    string_pool pool;
    uint32_t count = 0;
    char** argv = config_node::attribute_to_argv(file.first_attribute(), true, &count).release();
    // The pool takes over the array and its strings up to the closing null. Keeping argv[0] once
    // more must not lead to its being freed twice.
    pool.keep_array(argv, string_pool::kUpToNull);
    pool.keep(argv[0]);
    // argv[1] changes hands: `own` takes it, and the pool has to forget it, or both would free it.
    const HookText own(argv[1]);
    pool.forget(argv[1]);
    // The strings are read after their attribute is gone, so they must be copies. `count` leaves
    // out the closing null.
    file.remove_attribute("l");
    EXPECT_THAT(std::vector<std::string>(argv, argv + count), testing::ElementsAre("a", "b"));
}

}  // namespace
