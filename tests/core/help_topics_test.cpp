// The help topics of the shipped pages: every help id that a page or a
// control of the static page table carries opens a topic of the help-topic
// table, named after its page or control (no made-up "_ITEM016" or
// "PAGE010#part" name), and both help files hold that topic with its title
// and text.
#include <gtest/gtest.h>

#include <fstream>
#include <iomanip>
#include <map>
#include <sstream>
#include <string>

#include "code64/common/core/dialog_pages.h"
#include "code64/common/core/item_dictionary.h"
#include "code64/common/store/admin_locks.h"

namespace {

std::string Narrow(const char16_t* text) {
  std::string out;
  for (; text != nullptr && *text != 0; ++text) out.push_back(static_cast<char>(*text));
  return out;
}

// Where a help id is carried: "page 1002" or "control 2003 of page 1001".
std::map<uint16_t, std::string> CarriedHelpIds() {
  std::map<uint16_t, std::string> carried;
  const PageTable& table = *GetStaticPageTable();
  for (int i = 0; i < table.count; ++i) {
    const PageDescriptor& page = table.pages[i];
    if (page.help_id != 0) carried.emplace(page.help_id, "page " + std::to_string(page.page_id));
    for (int j = 0; j < page.item_count; ++j) {
      const DialogItem& control = page.items[j];
      if (control.help_id == 0) continue;
      carried.emplace(control.help_id,
                      "control " + std::to_string(control.control_id) + " of page " + std::to_string(page.page_id));
    }
  }
  return carried;
}

// A topic of a help file: its path, title and text.
struct Topic {
  std::string path;
  std::string title;
  std::string text;
};

// The topics a help file lists ("topic ID PATH "TITLE" "TEXT"" lines) by id.
std::map<int, Topic> ListedTopics(const std::string& file) {
  std::ifstream in(std::string(TQDX_SOURCE_DIR) + "/data/resources/" + file);
  std::map<int, Topic> topics;
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string verb;
    int id = 0;
    Topic topic;
    if (!(words >> verb >> id >> topic.path) || verb != "topic") continue;
    words >> std::quoted(topic.title) >> std::quoted(topic.text);
    topics[id] = topic;
  }
  return topics;
}

TEST(HelpTopicsTest, EveryCarriedHelpIdOpensANamedTopicThatBothHelpFilesList) {
  const std::map<uint16_t, std::string> carried = CarriedHelpIds();
  // The pages' ids and the two control ids of the preset page at least.
  ASSERT_GE(carried.size(), 40u);
  ASSERT_TRUE(carried.count(10108) && carried.count(10112));
  const std::map<int, Topic> english = ListedTopics("TQDXUS.CHM");
  const std::map<int, Topic> german = ListedTopics("TQDXGM.CHM");
  for (const auto& [help_id, where] : carried) {
    SCOPED_TRACE(where + ", help id " + std::to_string(help_id));
    const std::string path = Narrow(GetHelpTopicPath(help_id));
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.find("_ITEM"), std::string::npos) << path;
    EXPECT_EQ(path.find("#part"), std::string::npos) << path;
    EXPECT_EQ(path.find("PAGE0"), std::string::npos) << path;
    // A page's topic is a page of the help's dialog folder, a control's one
    // of its context folder.
    const bool page = where.rfind("page ", 0) == 0;
    EXPECT_EQ(path.rfind(page ? "tqdx_rtf/IDH_DLG_" : "tqdxContext_rtf/IDH_KEY_", 0), 0u) << path;
    // Both help files hold the topic with a title and a text of its own
    // language.
    for (const std::map<int, Topic>* file : {&english, &german}) {
      const auto found = file->find(help_id);
      ASSERT_NE(found, file->end());
      EXPECT_EQ(found->second.path, path);
      EXPECT_FALSE(found->second.title.empty());
      EXPECT_GT(found->second.text.size(), 40u) << found->second.text;
    }
    EXPECT_NE(english.at(help_id).text, german.at(help_id).text);
  }
}

TEST(HelpTopicsTest, PageTopicsAreNamedAfterTheirPage) {
  const struct {
    uint16_t page_id;
    const char* path;
  } kCases[] = {
      {1001, "tqdx_rtf/IDH_DLG_PRESET.htm"},       {1002, "tqdx_rtf/IDH_DLG_BASIC.htm"},
      {1004, "tqdx_rtf/IDH_DLG_FINISH.htm"},       {1006, "tqdx_rtf/IDH_DLG_PRINTQUALITY.htm"},
      {1011, "tqdx_rtf/IDH_DLG_OPTION.htm"},       {4019, "tqdx_rtf/IDH_DLG_ADVANCED.htm"},
      {4023, "tqdx_rtf/IDH_DLG_UTILITY.htm"},      {4028, "tqdx_rtf/IDH_DLG_ROTATION3.htm"},
  };
  const PageTable& table = *GetStaticPageTable();
  for (const auto& each : kCases) {
    const PageDescriptor* found = nullptr;
    for (int i = 0; i < table.count; ++i) {
      if (table.pages[i].page_id == each.page_id) found = &table.pages[i];
    }
    ASSERT_NE(found, nullptr) << each.page_id;
    EXPECT_EQ(Narrow(GetHelpTopicPath(found->help_id)), each.path) << each.page_id;
  }
}

}  // namespace
