// Every real-world SCL file of the shared samples folder loads, saves in every
// form, gives well-formed output that saves again to the same bytes, and keeps
// its model: IEDs, LDevices, LNs, DataSets with FCDAs, control blocks, ExtRefs
// and DOI/DAI values.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "kvx/core/atomic_file.hpp"
#include "kvx/scl/iec61850_config.hpp"
#include "kvx/scl/xml_inspector.hpp"
#include "kvx/testing/shared_files.hpp"
#include "canonical_xml.hpp"

namespace kvx::scl {
namespace {

namespace fs = std::filesystem;

const char* const KEY_ATTRIBUTES[] = {
    "name", "inst", "ldInst", "prefix", "lnClass", "lnInst", "lnType", "doName", "daName", "fc", "ix", "datSet",
    "confRev", "appID", "rptID", "intgPd", "buffered", "bufTime", "smvID", "iedName", "intAddr", "serviceType",
    "srcLDInst", "srcPrefix", "srcLNClass", "srcLNInst", "srcCBName", "pServT", "pLN", "pDO", "pDA", "sGroup"};

std::string key_attributes(pugi::xml_node e) {
    std::string out;
    for (const char* a : KEY_ATTRIBUTES)
        if (pugi::xml_attribute attr = e.attribute(a)) out += std::string(" ") + a + "=" + attr.value();
    return out;
}

/// The model of one IED as lines: what a save must keep.
void fingerprint_ied(const Iec61850Config& doc, pugi::xml_node ied, bool with_extrefs, std::vector<std::string>& out) {
    out.push_back("IED" + key_attributes(ied));
    doc.for_each(ied, "LDevice", [&](pugi::xml_node ld) {
        out.push_back(" LDevice" + key_attributes(ld));
        for (pugi::xml_node ln : doc.iter_ln_nodes(ld)) {
            out.push_back("  LN" + key_attributes(ln));
            for (pugi::xml_node c = ln.first_child(); c; c = c.next_sibling()) {
                if (doc.is(c, "DataSet")) {
                    out.push_back("   DataSet" + key_attributes(c));
                    for (pugi::xml_node f : doc.children(c, "FCDA")) out.push_back("    FCDA" + key_attributes(f));
                }
                for (const char* cb : {"ReportControl", "GSEControl", "SampledValueControl", "LogControl"})
                    if (doc.is(c, cb)) out.push_back(std::string("   ") + cb + key_attributes(c));
                if (with_extrefs && doc.is(c, "Inputs"))
                    for (pugi::xml_node x : doc.children(c, "ExtRef")) out.push_back("   ExtRef" + key_attributes(x));
            }
            doc.for_each(ln, "Val", [&](pugi::xml_node val) {
                std::string path;
                for (pugi::xml_node p = val.parent(); p && p != ln; p = p.parent())
                    path = std::string(local_name(p)) + ":" + p.attribute("name").value() + "/" + path;
                out.push_back("   " + path + key_attributes(val) + " = " + val.child_value());
            });
        }
    });
}

std::vector<std::string> fingerprint(const Iec61850Config& doc, bool local_only, bool with_extrefs) {
    std::vector<std::string> out;
    for (pugi::xml_node ied : doc.find_all(doc.root(), "IED")) {
        fingerprint_ied(doc, ied, with_extrefs, out);
        if (local_only) break;
    }
    return out;
}

/// What every ConnectedAP of an IED other than the local one means (its
/// Address, GSEs, SMVs and all), with its SubNetwork, in document order.
std::vector<std::string> other_ieds_access_points(const Iec61850Config& doc) {
    std::vector<std::string> out;
    const std::string local = doc.get_ied_name();
    for (pugi::xml_node comm : doc.children(doc.root(), "Communication"))
        for (pugi::xml_node sub : doc.children(comm, "SubNetwork"))
            for (pugi::xml_node ap : doc.children(sub, "ConnectedAP"))
                if (local != ap.attribute("iedName").value())
                    out.push_back(std::string(sub.attribute("name").value()) + ": " + test::canonical_xml(doc, ap));
    return out;
}

/// What the content of each Private means, counted.
std::map<std::string, int> private_contents(const Iec61850Config& doc) {
    std::map<std::string, int> out;
    doc.for_each(doc.root(), "Private", [&](pugi::xml_node p) {
        // The canonical form of the Private less its own name and attributes.
        const std::string whole = test::canonical_xml(doc, p);
        ++out[whole.substr(whole.find(" ]("))];
    });
    return out;
}

std::string save_in_form(Iec61850Config& doc, std::string_view form) {
    if (form == "full") return doc.prepare_to_save();
    if (form == "no-extref") return doc.prepare_to_save_without_extref();
    return doc.prepare_iid(form == "iid-standard" ? IidMode::standard : IidMode::clean);
}

std::vector<fs::path> sample_files() {
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(testing::shared_path("scl-samples")))
        if (e.is_regular_file() && e.path().extension() != ".md") files.push_back(e.path());
    std::sort(files.begin(), files.end());
    return files;
}

TEST(SclSamples, EverySampleLoadsSavesAndKeepsItsModel) {
    KVX_REQUIRE_SHARED("scl-samples");
    auto files = sample_files();
    ASSERT_FALSE(files.empty());
    struct Form {
        const char* name;
        bool local_only, with_extrefs;
    };
    const Form forms[] = {{"full", false, true}, {"no-extref", true, false}, {"iid-standard", true, true},
                          {"iid-clean", true, false}};
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.filename().string());
        std::string bytes = read_file_bytes(file);
        if (locate_xml_error(bytes)) {
            // Not well-formed XML: refused with a parser error.
            EXPECT_THROW(Iec61850Config::from_bytes(bytes), SclParseError);
            continue;
        }
        for (const Form& form : forms) {
            SCOPED_TRACE(form.name);
            auto doc = Iec61850Config::from_bytes(bytes);
            std::vector<std::string> before = fingerprint(*doc, form.local_only, form.with_extrefs);
            std::string saved = save_in_form(*doc, form.name);
            const auto error = locate_xml_error(saved);
            EXPECT_FALSE(error) << error->message;
            auto again = Iec61850Config::from_bytes(saved);
            EXPECT_EQ(fingerprint(*again, form.local_only, form.with_extrefs), before);
            if (!form.with_extrefs) {
                EXPECT_TRUE(again->find_all(again->root(), "ExtRef").empty());
            }
            // Saved again in its form, the output stays as it is.
            EXPECT_EQ(save_in_form(*again, form.name), saved);
        }
    }
}

// The local IED's addresses follow the device's layout; every other IED's
// ConnectedAP, with its Address, GSEs and SMVs, is written as it came: P
// types the layout does not know (the IEC 104 redundancy groups, OSI invoke
// ids), their order and values, a client access point without Address.
TEST(SclSamples, AFullSaveLeavesOtherIedsAccessPointsAsTheyCame) {
    KVX_REQUIRE_SHARED("scl-samples");
    std::size_t compared = 0;
    for (const fs::path& file : sample_files()) {
        const std::string bytes = read_file_bytes(file);
        if (locate_xml_error(bytes)) continue;
        SCOPED_TRACE(file.filename().string());
        auto doc = Iec61850Config::from_bytes(bytes);
        const std::vector<std::string> before = other_ieds_access_points(*doc);
        const std::string saved = doc->prepare_to_save();
        EXPECT_EQ(other_ieds_access_points(*Iec61850Config::from_bytes(saved)), before);
        compared += before.size();
        if (file.filename().string().ends_with("104__valid-addresses.scd")) {
            // B2 is the local IED; B1's two access points hold 34 P values
            // of the IEC 104 redundancy groups, none of the device layout's.
            EXPECT_EQ(before.size(), 2u);
            std::size_t values = 0;
            for (const std::string& ap : before)
                for (std::size_t at = ap.find("}P["); at != std::string::npos; at = ap.find("}P[", at + 1)) ++values;
            EXPECT_EQ(values, 34u);
        }
    }
    EXPECT_GT(compared, 2u);
}

// Inside a Private everything is foreign data: every form writes it as it
// was, namespaces and all.
TEST(SclSamples, PrivateContentMeansWhatItMeantInEveryForm) {
    KVX_REQUIRE_SHARED("scl-samples");
    for (const fs::path& file : sample_files()) {
        const std::string bytes = read_file_bytes(file);
        if (locate_xml_error(bytes)) continue;
        SCOPED_TRACE(file.filename().string());
        const std::map<std::string, int> before = private_contents(*Iec61850Config::from_bytes(bytes));
        for (const char* form : {"full", "no-extref", "iid-standard", "iid-clean"}) {
            SCOPED_TRACE(form);
            auto doc = Iec61850Config::from_bytes(bytes);
            // A save may leave a Private out with what holds it (an unused
            // type, another IED), never change one.
            for (const auto& [content, count] : private_contents(*Iec61850Config::from_bytes(save_in_form(*doc, form)))) {
                auto it = before.find(content);
                EXPECT_TRUE(it != before.end() && it->second >= count) << content;
            }
        }
    }
}

}  // namespace
}  // namespace kvx::scl
