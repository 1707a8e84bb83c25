/*
 * Pins what the protocol registry hands out without a device: the id guessed from a path, the
 * order of the choices, the file dialog's filters and the protocol objects themselves. The calls
 * are static, and the creating ones take a host that the new protocol refers to by address, so the
 * host has to outlive it. The filter test switches the language through a free function and leaves
 * it at UA when it ends.
 */
#include <gtest/gtest.h>

#include "kvx/core/translate.hpp"
#include "kvx/protocols/iec104_protocol.hpp"
#include "kvx/protocols/iec61850_protocol.hpp"
#include "kvx/protocols/protocol_registry.hpp"
#include "kvx/testing/fake_host.hpp"

using kvx::ProtocolRegistry;

TEST(ProtocolRegistry, DetectsByExtensionInLowerCase) {
    struct Case {
        const char* path;
        std::optional<std::string> id;
    } cases[] = {
        {"config.104", "iec104"},
        {"config.cid", "iec61850"},
        {"config.CID", "iec61850"},
        {"dir.v2/Device.Icd", "iec61850"},
        {"/tmp/export/settings.IID", "iec61850"},
        {"config.xml", std::nullopt},
        {"config", std::nullopt},
        {".cid", std::nullopt},  // a hidden file's name, not an extension
        {"config.", std::nullopt},
        {"config.cid.bak", std::nullopt},
        {"config.104.cid", "iec61850"},
        {"", std::nullopt},
    };
    // What follows the last dot of the file name decides, in either case: config.104.cid is
    // iec61850 and config.cid.bak is nothing. The dot in dir.v2 belongs to a folder and does not
    // count.
    for (const auto& c : cases) EXPECT_EQ(ProtocolRegistry::detect_by_extension(c.path), c.id) << c.path;
}

TEST(ProtocolRegistry, KeepsIec104FirstEverywhere) {
    const kvx::ProtocolChoices expected = {{"iec104", "IEC 104"}, {"iec61850", "IEC 61850"}};
    EXPECT_EQ(ProtocolRegistry::choices(), expected);
    EXPECT_EQ(ProtocolRegistry::template_choices(), expected);
    EXPECT_EQ(ProtocolRegistry::all_protocol_ids(), (std::vector<std::string>{"iec104", "iec61850"}));
    EXPECT_EQ(ProtocolRegistry::default_protocol_id(), "iec104");
}

TEST(ProtocolRegistry, OpenFiltersAreTranslatedExceptPluginNames) {
    for (const char* lang : {"EN", "UA"}) {
        kvx::set_language(lang);
        const kvx::FileFilters expected = {
            {kvx::tr("Supported config files"), "*.104 *.cid *.icd *.iid"},
            {"IEC104 files", "*.104"},
            {"IEC61850 files", "*.cid *.icd *.iid"},
            {kvx::tr("All files"), "*.*"},
        };
        EXPECT_EQ(ProtocolRegistry::get_open_filetypes(), expected) << lang;
    }
    // Relies on the loop having ended with UA; with the languages in another order this would read
    // the English text.
    EXPECT_EQ(ProtocolRegistry::get_open_filetypes().front().name, "Підтримувані файли конфігурацій");
}

TEST(ProtocolRegistry, CreatesIndependentInstancesAndRejectsUnknownIds) {
    kvx::testing::FakeHost host;
    auto a = ProtocolRegistry::create("iec61850", host);
    auto b = ProtocolRegistry::create("iec61850", host);
    // Both pointers are dereferenced below, so a null one has to end the test here.
    ASSERT_TRUE(a && b);
    EXPECT_NE(a.get(), b.get());
    EXPECT_NE(dynamic_cast<kvx::IEC61850Protocol*>(a.get()), nullptr);
    EXPECT_EQ(&a->app(), &host);
    EXPECT_FALSE(a->has_data());
    // Written to one instance and looked for in the other, which would show state shared between
    // them.
    a->last_download_backup.push_back({"INIT.CID", "x"});
    EXPECT_TRUE(b->last_download_backup.empty());

    auto all = ProtocolRegistry::create_all(host);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0]->protocol_id(), "iec104");
    EXPECT_EQ(all[1]->protocol_id(), "iec61850");
    for (const auto& p : all) EXPECT_FALSE(p->has_data());

    try {
        ProtocolRegistry::create("dnp3", host);
        // Reached when create() returns instead of throwing. An exception of a type not derived
        // from std::runtime_error leaves the test and fails it as well.
        FAIL() << "dnp3 has no plug-in";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Unknown protocol: dnp3");
    }
}

TEST(ProtocolRegistry, GetClassGivesAttributesWithoutAnInstance) {
    const auto* cls = ProtocolRegistry::get_class("iec104");
    ASSERT_NE(cls, nullptr);
    // Compares addresses: the registry must give the class's own info object, not an equal copy.
    EXPECT_EQ(&cls->info(), &kvx::IEC104Protocol::class_info());
    // Ids are matched by exact case, unlike the file extensions above.
    EXPECT_EQ(ProtocolRegistry::get_class("IEC104"), nullptr);
    EXPECT_EQ(ProtocolRegistry::get_class(""), nullptr);
}
