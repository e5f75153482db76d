#include "shared/configfile/config_node.h"

#include <gmock/gmock.h>

#include "shared/configfile/string_pool.h"
#include "support/attribute_files.h"

namespace {

using test::shown;

class ConfigNode : public testing::Test, protected test::AttributeFiles {
protected:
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
    EXPECT_EQ(file.remove_child(second, true), nullptr);
    EXPECT_EQ(file.find_child("a"), third);
    const std::unique_ptr<config_node> removed(file.remove_child_named("a", false));
    EXPECT_EQ(removed.get(), third);
    EXPECT_EQ(file.remove_child(third, true), third);
    EXPECT_EQ(file.find_child("a"), first);

    first->add_int32("x", 1);
    file.add_child("b");
    file.replace_child(first->name());
    EXPECT_EQ(shown(file), "b{} a{}");
    file.remove_child_named("a", true);
    EXPECT_EQ(file.find_child("a"), nullptr);
}

TEST_F(ConfigNode, ChildrenAreSortedMovedAndHidden) {
    ASSERT_TRUE(read(R"(d { k = "b" } c { j = "a" } b { k = "C" j = "z" } a { k = "C" })"));
    file.sort_children("k", "j", false, false);
    EXPECT_EQ(childNames(), "badc");
    file.sort_children("k", "j", true, true);
    EXPECT_EQ(childNames(), "cdba");
    file.sort_children_by_name();
    const config_node* later = file.add_child("c");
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
    a->find_child("b")->copy_child(a, true, "c");
    a->append_str("s", "u");
    a->append_str_list("l", "y");
    EXPECT_EQ(shown(file), "a{s='tu' l=['x','y'] b{n=1 c{s='t' l=['x'] b{n=1}}}}");
    EXPECT_EQ(shown(*whole), "a{s='t' l=['x'] b{n=1}}");
    EXPECT_STREQ(whole->find_grandchild("a", "b")->path_name(true).get(), "a.b");

    config_node other(nullptr);
    other.add_int32("s", 1);
    other.merge_attributes(a, false);
    EXPECT_EQ(shown(other), "s=1 l=['x','y']");
    other.merge_attributes(a, true);
    EXPECT_TRUE(other.set_str_list_from("l", other.get_str_list("l")->next));
    EXPECT_EQ(shown(other), "s='tu' l=['y']");
}

TEST_F(ConfigNode, TheFirstAttributeOfANameCountsAmongFewOrMany) {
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
    EXPECT_EQ(file.get_int32("w", 7), 7);
    EXPECT_EQ(file.get_int32("hex", 7), 7);
    EXPECT_EQ(file.get_required_int64("n", 7), -1);
    EXPECT_EQ(file.get_required_int64("n", 7, true), 0xFFFFFFFF);
    EXPECT_EQ(file.get_required_int32_or_text("hex", 7), 16);
    EXPECT_EQ(file.get_required_int32_or_text("tail", 7), 7);
    EXPECT_EQ(file.get_required_int32_or_text("big", 7), 7);
    EXPECT_EQ(file.get_required_int64_or_text("big", 7), 0x100000000);
    EXPECT_FALSE(file.get_bool("word", false));
    EXPECT_TRUE(config_node::attribute_bool(file.find_attribute("word")));
    EXPECT_EQ(file.grandchild_get_required_int32("a", "b", "n", 7), 3);
    EXPECT_EQ(file.child_get_required_int32("absent", "n", 7), 7);
    EXPECT_EQ(messages(), "");
    EXPECT_FALSE(file.misses_required_attribute());
}

TEST_F(ConfigNode, NewAttributesAndListsKeepTheirTypes) {
    using enum AttributeType;
    for (const AttributeType type : {Str, Int32, Int64, StrList, Int32List}) {
        file.new_attribute(type, "e");
    }
    file.add_str_list("texts", "t");
    file.add_int32_list("numbers", 1);
    file.append_int32_list("numbers", 2);
    file.set_int32_list_from("rest", file.get_required_int32_list("numbers")->next);
    EXPECT_EQ(shown(file), "e='' e=0 e=0L e=[] e=[] texts=['t'] numbers=[1,2] rest=[2]");
    EXPECT_EQ(file.get_int32_list("texts"), nullptr);

    std::vector<int32_t> as_numbers;
    for (auto* record = file.first_attribute(); record; record = file.next_attribute(record)) {
        as_numbers.push_back(config_node::attribute_int32(record));
    }
    EXPECT_THAT(as_numbers, testing::ElementsAre(-1, 0, -1, -1, -1, -1, -1, -1));
}

TEST_F(ConfigNode, RequiredGettersWarnAboutMissingAndMistypedAttributes) {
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

// The sanitizer sees a leak or a second free.
TEST_F(ConfigNode, CopiedArgumentsCanBeLeftToAPool) {
    ASSERT_TRUE(read(R"(l = { "a", "b" })"));
    string_pool pool;
    uint32_t count = 0;
    char** argv = config_node::attribute_to_argv(file.first_attribute(), true, &count).release();
    pool.keep_array(argv, string_pool::kUpToNull);
    pool.keep(argv[0]);
    const HookText own(argv[1]);
    pool.forget(argv[1]);
    file.remove_attribute("l");
    EXPECT_THAT(std::vector<std::string>(argv, argv + count), testing::ElementsAre("a", "b"));
}

}  // namespace
