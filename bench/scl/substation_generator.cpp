/*
 * Builds a synthetic SCL substation as one string, sized by the counts in SubstationSpec. The text
 * is appended in document order: the communication section, then the IEDs, then the type
 * templates, with one pass over the IED indexes for each. The passes share no state but the output
 * string, so cross-references hold only because the passes derive the same names from the same
 * index: IED names, type ids prefixed with the IED name, and the GOOSE control block names. The
 * output depends on nothing but the spec, so equal specs give equal documents.
 */
#include "substation_generator.hpp"

#include <array>
#include <cstdio>
#include <string_view>

namespace kvx::bench {

namespace {

// One row of the logical node table. The same row feeds the LNodeType, the LN instances and the
// data set members, which keeps class and prefix in step between them. Each row needs exactly six
// data objects, since the loop over dos reads every slot as a string.
struct LnClassSpec {
    const char* ln_class;
    const char* prefix;
    std::array<const char*, 6> dos;  // DO name:DOType kind pairs below
};

// Logical node classes a protection relay carries, with their data objects;
// each data object names one of the DOType kinds written by write_types.
const std::array<LnClassSpec, 8> LN_CLASSES = {{
    {"PTOC", "", {"Beh:ENS", "Health:ENS", "Mod:ENC", "Str:ACD", "Op:ACT", "StrVal:ASG"}},
    {"PTRC", "", {"Beh:ENS", "Health:ENS", "Mod:ENC", "Tr:ACT", "Op:ACT", "Str:ACD"}},
    {"XCBR", "Q0", {"Beh:ENS", "Pos:DPC", "BlkOpn:SPC", "BlkCls:SPC", "OpCnt:INS", "Loc:SPS"}},
    {"CSWI", "Q0", {"Beh:ENS", "Pos:DPC", "Mod:ENC", "Loc:SPS", "OpOpn:ACT", "OpCls:ACT"}},
    {"MMXU", "", {"Beh:ENS", "TotW:MV", "TotVAr:MV", "Hz:MV", "PhV:WYE", "A:WYE"}},
    {"GGIO", "", {"Beh:ENS", "Ind1:SPS", "Ind2:SPS", "Ind3:SPS", "SPCSO1:SPC", "AnIn1:MV"}},
    {"PDIS", "", {"Beh:ENS", "Str:ACD", "Op:ACT", "PoRch:ASG", "Mod:ENC", "Health:ENS"}},
    {"RREC", "", {"Beh:ENS", "Mod:ENC", "Op:ACT", "AutoRecSt:ENS", "Health:ENS", "OpCls:ACT"}},
}};

// Adds text as it stands, with no format parsing and no length limit, unlike appendf.
void append(std::string& out, std::string_view s) { out.append(s); }

// Formats one piece through a fixed buffer. A piece must stay under 1024 bytes including its
// terminator, because snprintf returns the length it wanted to write and that length is what gets
// appended. Split longer markup over several calls, or use append for text without arguments.
template <class... Args>
void appendf(std::string& out, const char* fmt, Args... args) {
    char buf[1024];
    int n = std::snprintf(buf, sizeof buf, fmt, args...);
    out.append(buf, static_cast<std::size_t>(n));
}

// Turns a zero-based index into a one-based name: 0 gives IED0001 and 1149 gives IED1150. Names
// are padded to four digits and grow wider from the 10,000th IED on.
std::string ied_name(std::size_t i) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "IED%04zu", i + 1);
    return buf;
}

// Writes a complete set of types for one IED. The prefix p, the IED name, goes in front of every
// id and every reference, so the sets of different IEDs never collide, and the templates grow in
// step with the number of IEDs. A kind newly named in LN_CLASSES needs a DOType here as well, or
// its DO would point to a missing type.
void write_types(std::string& out, const std::string& p) {
    const char* t = p.c_str();
    append(out, "\t\t<LNodeType id=\"");
    appendf(out, "%s_LLN0\" lnClass=\"LLN0\">\n", t);
    appendf(out, "\t\t\t<DO name=\"Mod\" type=\"%s_ENC\"/>\n\t\t\t<DO name=\"Beh\" type=\"%s_ENS\"/>\n"
                 "\t\t\t<DO name=\"Health\" type=\"%s_ENS\"/>\n\t\t\t<DO name=\"NamPlt\" type=\"%s_LPL\"/>\n\t\t</LNodeType>\n",
            t, t, t, t);
    for (const auto& c : LN_CLASSES) {
        appendf(out, "\t\t<LNodeType id=\"%s_%s\" lnClass=\"%s\">\n", t, c.ln_class, c.ln_class);
        for (const char* d : c.dos) {
            std::string_view dv(d);
            // Splits an entry at its colon. For "Str:ACD" the colon is at 3, so the precision in
            // %.*s prints the first three characters as the name, and d + colon + 1 points to
            // "ACD", giving the type IED0001_ACD for the first IED. Every entry must contain a
            // colon.
            auto colon = dv.find(':');
            appendf(out, "\t\t\t<DO name=\"%.*s\" type=\"%s_%s\"/>\n", static_cast<int>(colon), d, t, d + colon + 1);
        }
        append(out, "\t\t</LNodeType>\n");
    }
    // The quality and timestamp pair that the status kinds share. It fits only types whose values
    // have the functional constraint ST; MV and CMV write their own pair with MX.
    const char* q = "\t\t\t<DA name=\"q\" fc=\"ST\" bType=\"Quality\" qchg=\"true\"/>\n\t\t\t<DA name=\"t\" fc=\"ST\" bType=\"Timestamp\"/>\n";
    appendf(out, "\t\t<DOType id=\"%s_ENS\" cdc=\"ENS\">\n\t\t\t<DA name=\"stVal\" fc=\"ST\" bType=\"Enum\" type=\"%s_BehKind\" dchg=\"true\"/>\n%s\t\t</DOType>\n", t, t, q);
    appendf(out, "\t\t<DOType id=\"%s_ENC\" cdc=\"ENC\">\n\t\t\t<DA name=\"stVal\" fc=\"ST\" bType=\"Enum\" type=\"%s_BehKind\" dchg=\"true\"/>\n%s"
                 "\t\t\t<DA name=\"ctlModel\" fc=\"CF\" bType=\"Enum\" type=\"%s_CtlModel\"/>\n\t\t</DOType>\n", t, t, q, t);
    appendf(out, "\t\t<DOType id=\"%s_SPS\" cdc=\"SPS\">\n\t\t\t<DA name=\"stVal\" fc=\"ST\" bType=\"BOOLEAN\" dchg=\"true\"/>\n%s\t\t</DOType>\n", t, q);
    appendf(out, "\t\t<DOType id=\"%s_INS\" cdc=\"INS\">\n\t\t\t<DA name=\"stVal\" fc=\"ST\" bType=\"INT32\" dchg=\"true\"/>\n%s\t\t</DOType>\n", t, q);
    appendf(out, "\t\t<DOType id=\"%s_ACT\" cdc=\"ACT\">\n\t\t\t<DA name=\"general\" fc=\"ST\" bType=\"BOOLEAN\" dchg=\"true\"/>\n"
                 "\t\t\t<DA name=\"phsA\" fc=\"ST\" bType=\"BOOLEAN\" dchg=\"true\"/>\n%s\t\t</DOType>\n", t, q);
    appendf(out, "\t\t<DOType id=\"%s_ACD\" cdc=\"ACD\">\n\t\t\t<DA name=\"general\" fc=\"ST\" bType=\"BOOLEAN\" dchg=\"true\"/>\n"
                 "\t\t\t<DA name=\"dirGeneral\" fc=\"ST\" bType=\"Enum\" type=\"%s_Dir\" dchg=\"true\"/>\n%s\t\t</DOType>\n", t, t, q);
    appendf(out, "\t\t<DOType id=\"%s_MV\" cdc=\"MV\">\n\t\t\t<DA name=\"mag\" fc=\"MX\" bType=\"Struct\" type=\"%s_AV\" dchg=\"true\"/>\n"
                 "\t\t\t<DA name=\"q\" fc=\"MX\" bType=\"Quality\" qchg=\"true\"/>\n\t\t\t<DA name=\"t\" fc=\"MX\" bType=\"Timestamp\"/>\n"
                 "\t\t\t<DA name=\"db\" fc=\"CF\" bType=\"INT32U\"/>\n\t\t</DOType>\n", t, t);
    appendf(out, "\t\t<DOType id=\"%s_CMV\" cdc=\"CMV\">\n\t\t\t<DA name=\"cVal\" fc=\"MX\" bType=\"Struct\" type=\"%s_Vector\" dchg=\"true\"/>\n"
                 "\t\t\t<DA name=\"q\" fc=\"MX\" bType=\"Quality\" qchg=\"true\"/>\n\t\t\t<DA name=\"t\" fc=\"MX\" bType=\"Timestamp\"/>\n\t\t</DOType>\n", t, t);
    // WYE is the only kind that refers to CMV. No row of LN_CLASSES names CMV directly, yet it has
    // to be written for the phases to resolve.
    appendf(out, "\t\t<DOType id=\"%s_WYE\" cdc=\"WYE\">\n\t\t\t<SDO name=\"phsA\" type=\"%s_CMV\"/>\n\t\t\t<SDO name=\"phsB\" type=\"%s_CMV\"/>\n"
                 "\t\t\t<SDO name=\"phsC\" type=\"%s_CMV\"/>\n\t\t</DOType>\n", t, t, t, t);
    appendf(out, "\t\t<DOType id=\"%s_ASG\" cdc=\"ASG\">\n\t\t\t<DA name=\"setMag\" fc=\"SP\" bType=\"Struct\" type=\"%s_AV\"/>\n"
                 "\t\t\t<DA name=\"units\" fc=\"CF\" bType=\"Struct\" type=\"%s_Unit\"/>\n\t\t</DOType>\n", t, t, t);
    // The two controllable kinds differ in the status type, chosen by the first letter: SPC gets
    // BOOLEAN and DPC gets Dbpos. Their Oper attribute refers to ids such as IED0001_SPCOper,
    // which the second loop over the same two names defines further down.
    for (const char* cdc : {"SPC", "DPC"}) {
        appendf(out, "\t\t<DOType id=\"%s_%s\" cdc=\"%s\">\n\t\t\t<DA name=\"stVal\" fc=\"ST\" bType=\"%s\" dchg=\"true\"/>\n%s"
                     "\t\t\t<DA name=\"Oper\" fc=\"CO\" bType=\"Struct\" type=\"%s_%sOper\"/>\n"
                     "\t\t\t<DA name=\"ctlModel\" fc=\"CF\" bType=\"Enum\" type=\"%s_CtlModel\"/>\n\t\t</DOType>\n",
                t, cdc, cdc, cdc[0] == 'S' ? "BOOLEAN" : "Dbpos", q, t, cdc, t);
    }
    appendf(out, "\t\t<DOType id=\"%s_LPL\" cdc=\"LPL\">\n\t\t\t<DA name=\"vendor\" fc=\"DC\" bType=\"VisString255\"/>\n"
                 "\t\t\t<DA name=\"swRev\" fc=\"DC\" bType=\"VisString255\"/>\n\t\t\t<DA name=\"configRev\" fc=\"DC\" bType=\"VisString255\"/>\n"
                 "\t\t\t<DA name=\"d\" fc=\"DC\" bType=\"VisString255\"/>\n\t\t\t<DA name=\"ldNs\" fc=\"EX\" bType=\"VisString255\"/>\n\t\t</DOType>\n", t);
    // Shared by MV, ASG and the Vector type, so its id has to match in all three places.
    appendf(out, "\t\t<DAType id=\"%s_AV\">\n\t\t\t<BDA name=\"f\" bType=\"FLOAT32\"/>\n\t\t</DAType>\n", t);
    appendf(out, "\t\t<DAType id=\"%s_Vector\">\n\t\t\t<BDA name=\"mag\" bType=\"Struct\" type=\"%s_AV\"/>\n"
                 "\t\t\t<BDA name=\"ang\" bType=\"Struct\" type=\"%s_AV\"/>\n\t\t</DAType>\n", t, t, t);
    appendf(out, "\t\t<DAType id=\"%s_Unit\">\n\t\t\t<BDA name=\"SIUnit\" bType=\"Enum\" type=\"%s_SIUnit\"/>\n\t\t</DAType>\n", t, t);
    appendf(out, "\t\t<DAType id=\"%s_Originator\">\n\t\t\t<BDA name=\"orCat\" bType=\"Enum\" type=\"%s_OrCat\"/>\n"
                 "\t\t\t<BDA name=\"orIdent\" bType=\"Octet64\"/>\n\t\t</DAType>\n", t, t);
    for (const char* cdc : {"SPC", "DPC"}) {
        appendf(out, "\t\t<DAType id=\"%s_%sOper\">\n\t\t\t<BDA name=\"ctlVal\" bType=\"BOOLEAN\"/>\n"
                     "\t\t\t<BDA name=\"origin\" bType=\"Struct\" type=\"%s_Originator\"/>\n\t\t\t<BDA name=\"ctlNum\" bType=\"INT8U\"/>\n"
                     "\t\t\t<BDA name=\"T\" bType=\"Timestamp\"/>\n\t\t\t<BDA name=\"Test\" bType=\"BOOLEAN\"/>\n"
                     "\t\t\t<BDA name=\"Check\" bType=\"Check\"/>\n\t\t</DAType>\n", t, cdc, t);
    }
    // Pairs an enum name with its number of values: BehKind with 5 gets the ordinals 0 to 4, named
    // value0 to value4. Nothing written here refers to Unused, so every IED carries one enum type
    // without a user.
    const std::array<std::pair<const char*, int>, 6> enums = {
        {{"BehKind", 5}, {"CtlModel", 5}, {"Dir", 4}, {"SIUnit", 12}, {"OrCat", 9}, {"Unused", 3}}};
    for (const auto& [name, count] : enums) {
        appendf(out, "\t\t<EnumType id=\"%s_%s\">\n", t, name);
        for (int k = 0; k < count; ++k) appendf(out, "\t\t\t<EnumVal ord=\"%d\">value%d</EnumVal>\n", k, k);
        append(out, "\t\t</EnumType>\n");
    }
}

// Writes the network entry of IED i. The index is split over the second and third octet of the IP
// address: i = 251 gives 1 and 1, and the gateway uses the same two, so it lies in the subnet of
// its IED. The second octet stays within 255 for up to 64,000 IEDs.
void write_communication(std::string& out, const std::string& name, std::size_t i) {
    appendf(out, "\t\t\t<ConnectedAP iedName=\"%s\" apName=\"AP1\">\n\t\t\t\t<Address>\n"
                 "\t\t\t\t\t<P type=\"IP\">10.%zu.%zu.10</P>\n\t\t\t\t\t<P type=\"IP-SUBNET\">255.255.255.0</P>\n"
                 "\t\t\t\t\t<P type=\"IP-GATEWAY\">10.%zu.%zu.1</P>\n\t\t\t\t\t<P type=\"OSI-AP-Title\">1,3,9999,33</P>\n"
                 "\t\t\t\t\t<P type=\"OSI-AE-Qualifier\">33</P>\n\t\t\t\t\t<P type=\"OSI-PSEL\">00000001</P>\n"
                 "\t\t\t\t\t<P type=\"OSI-SSEL\">0001</P>\n\t\t\t\t\t<P type=\"OSI-TSEL\">0001</P>\n\t\t\t\t</Address>\n",
            name.c_str(), i / 250, i % 250, i / 250, i % 250);
    // One GSE entry for each of the two control blocks that write_ied puts into LD0. The ldInst
    // and cbName values must stay equal to those there, as they are the link between the two
    // sections.
    for (int g = 1; g <= 2; ++g) {
        // The modulo 256 keeps the MAC octet at two hex digits, and the last octet tells the two
        // blocks apart. APPIDs are numbered in pairs: i = 0 gets 0001 and 0002, i = 100 gets 00C9
        // and 00CA. They stay below 3FFF and start over from 0 once i * 2 + g reaches it.
        appendf(out, "\t\t\t\t<GSE ldInst=\"LD0\" cbName=\"gcb%d\">\n\t\t\t\t\t<Address>\n"
                     "\t\t\t\t\t\t<P type=\"MAC-Address\">01-0C-CD-01-%02zX-%02X</P>\n\t\t\t\t\t\t<P type=\"APPID\">%04zX</P>\n"
                     "\t\t\t\t\t\t<P type=\"VLAN-PRIORITY\">4</P>\n\t\t\t\t\t\t<P type=\"VLAN-ID\">000</P>\n\t\t\t\t\t</Address>\n"
                     "\t\t\t\t\t<MinTime unit=\"s\" multiplier=\"m\">4</MinTime>\n\t\t\t\t\t<MaxTime unit=\"s\" multiplier=\"m\">1000</MaxTime>\n"
                     "\t\t\t\t</GSE>\n",
                g, i % 256, g, (i * 2 + static_cast<std::size_t>(g)) % 0x3FFF);
    }
    append(out, "\t\t\t</ConnectedAP>\n");
}

// Writes one IED with its logical devices. LD0 carries the data sets, reports, GOOSE blocks and
// external inputs in its LLN0, while the LLN0 of the other devices has just one preset value. The
// IED name is used for the lnType prefix too, so it must be the same name that write_types gets
// for this index.
void write_ied(std::string& out, const SubstationSpec& spec, std::size_t i) {
    const std::string name = ied_name(i);
    const char* n = name.c_str();
    appendf(out, "\t<IED name=\"%s\" type=\"RELAY\" manufacturer=\"Vendor%zu\" configVersion=\"1.0\" desc=\"Feeder relay %zu\">\n", n,
            i % 4, i + 1);
    append(out, "\t\t<Services>\n\t\t\t<DynAssociation/>\n\t\t\t<GetDirectory/>\n\t\t\t<DataSetDirectory/>\n"
                "\t\t\t<ConfDataSet max=\"20\" maxAttributes=\"100\"/>\n\t\t\t<ConfReportControl max=\"20\"/>\n"
                "\t\t\t<GOOSE max=\"8\"/>\n\t\t</Services>\n");
    append(out, "\t\t<AccessPoint name=\"AP1\">\n\t\t\t<Server>\n\t\t\t\t<Authentication/>\n");
    for (std::size_t ld = 0; ld < spec.ldevices_per_ied; ++ld) {
        appendf(out, "\t\t\t\t<LDevice inst=\"LD%zu\" desc=\"Logical device %zu\">\n", ld, ld);
        appendf(out, "\t\t\t\t\t<LN0 lnClass=\"LLN0\" inst=\"\" lnType=\"%s_LLN0\">\n", n);
        if (ld == 0) {
            for (int ds = 1; ds <= 4; ++ds) {
                appendf(out, "\t\t\t\t\t\t<DataSet name=\"DS%d\">\n", ds);
                // Member f walks through the classes, the devices after LD0 and the instances at
                // the same time. With five devices, f = 9 gives LD2, PTRC and lnInst 2. Instances
                // go up to 1 + 19 / 8 = 3, so all members name existing nodes when there are at
                // least two devices and lns_per_ldevice is 25 or more. The conditional divisor
                // avoids a modulo by zero when there is a single device.
                for (std::size_t f = 0; f < 20; ++f) {
                    const auto& c = LN_CLASSES[f % LN_CLASSES.size()];
                    appendf(out, "\t\t\t\t\t\t\t<FCDA ldInst=\"LD%zu\" prefix=\"%s\" lnClass=\"%s\" lnInst=\"%zu\" doName=\"Beh\" daName=\"stVal\" fc=\"ST\"/>\n",
                            1 + f % (spec.ldevices_per_ied - 1 ? spec.ldevices_per_ied - 1 : 1), c.prefix, c.ln_class, 1 + f / LN_CLASSES.size());
                }
                append(out, "\t\t\t\t\t\t</DataSet>\n");
            }
            // Report r refers to data set r, so this count and the count of data sets above have
            // to change together.
            for (int r = 1; r <= 4; ++r)
                appendf(out, "\t\t\t\t\t\t<ReportControl name=\"urcb%d\" rptID=\"%sLD0/LLN0$RP$urcb%d\" datSet=\"DS%d\" confRev=\"1\" buffered=\"false\" intgPd=\"1000\">\n"
                             "\t\t\t\t\t\t\t<TrgOps dchg=\"true\" qchg=\"true\" period=\"true\" gi=\"true\"/>\n"
                             "\t\t\t\t\t\t\t<OptFields seqNum=\"true\" timeStamp=\"true\" dataSet=\"true\" reasonCode=\"true\"/>\n"
                             "\t\t\t\t\t\t\t<RptEnabled max=\"5\"/>\n\t\t\t\t\t\t</ReportControl>\n",
                        r, n, r, r);
            // The vendor is again i % 4, so the name plate agrees with the manufacturer attribute
            // of the IED.
            appendf(out, "\t\t\t\t\t\t<DOI name=\"NamPlt\">\n\t\t\t\t\t\t\t<DAI name=\"vendor\">\n\t\t\t\t\t\t\t\t<Val>Vendor%zu</Val>\n"
                         "\t\t\t\t\t\t\t</DAI>\n\t\t\t\t\t\t\t<DAI name=\"configRev\">\n\t\t\t\t\t\t\t\t<Val>2.3.1</Val>\n"
                         "\t\t\t\t\t\t\t</DAI>\n\t\t\t\t\t\t</DOI>\n",
                    i % 4);
            append(out, "\t\t\t\t\t\t<Inputs>\n");
            // Each input subscribes to a trip signal of one of the next three IEDs, wrapping at
            // the end: the first IED listens to IED0002, IED0003 and IED0004, and the last of 1150
            // starts with IED0001. With very few IEDs the wrap can lead back to the IED itself.
            // The source is a PTRC because that is the class with the Tr object, whose ACT type
            // has the general attribute.
            for (std::size_t e = 0; e < 20; ++e) {
                std::string src = ied_name((i + 1 + e % 3) % (spec.ied_count ? spec.ied_count : 1));
                // The GGIO number in intAddr is 1 + e, so the twenty internal addresses of an IED
                // differ even where two inputs name the same source.
                appendf(out, "\t\t\t\t\t\t\t<ExtRef iedName=\"%s\" ldInst=\"LD1\" prefix=\"\" lnClass=\"PTRC\" lnInst=\"%zu\" doName=\"Tr\" daName=\"general\" "
                             "intAddr=\"%s$LD%zu$GGIO%zu$Ind1$stVal\" serviceType=\"GOOSE\"/>\n",
                        src.c_str(), 1 + e % 2, n, 1 + e % (spec.ldevices_per_ied - 1 ? spec.ldevices_per_ied - 1 : 1), 1 + e);
            }
            append(out, "\t\t\t\t\t\t</Inputs>\n");
            // Uses the names gcb1 and gcb2 from the communication section and sends the first two
            // of the four data sets.
            for (int g = 1; g <= 2; ++g)
                appendf(out, "\t\t\t\t\t\t<GSEControl name=\"gcb%d\" appID=\"%sLD0/LLN0.gcb%d\" datSet=\"DS%d\" confRev=\"1\" type=\"GOOSE\"/>\n",
                        g, n, g, g);
        } else {
            append(out, "\t\t\t\t\t\t<DOI name=\"Mod\">\n\t\t\t\t\t\t\t<DAI name=\"ctlModel\">\n\t\t\t\t\t\t\t\t<Val>status-only</Val>\n"
                        "\t\t\t\t\t\t\t</DAI>\n\t\t\t\t\t\t</DOI>\n");
        }
        append(out, "\t\t\t\t\t</LN0>\n");
        // LLN0 counts as one of lns_per_ldevice, hence the minus one; the value is unsigned, so
        // the spec must ask for at least one node. Adding ld shifts the starting class from device
        // to device: LD1 begins with PTRC. The instance goes up after every eight nodes, and eight
        // nodes in a row cover every class once, so class and instance together stay unique within
        // a device.
        for (std::size_t k = 0; k < spec.lns_per_ldevice - 1; ++k) {
            const auto& c = LN_CLASSES[(k + ld) % LN_CLASSES.size()];
            appendf(out, "\t\t\t\t\t<LN prefix=\"%s\" lnClass=\"%s\" inst=\"%zu\" lnType=\"%s_%s\" desc=\"%s %zu\">\n", c.prefix,
                    c.ln_class, 1 + k / LN_CLASSES.size(), n, c.ln_class, c.ln_class, k + 1);
            // Can be written for any node because every row of LN_CLASSES includes Beh.
            appendf(out, "\t\t\t\t\t\t<DOI name=\"Beh\">\n\t\t\t\t\t\t\t<DAI name=\"stVal\">\n\t\t\t\t\t\t\t\t<Val>on</Val>\n"
                         "\t\t\t\t\t\t\t</DAI>\n\t\t\t\t\t\t</DOI>\n");
            append(out, "\t\t\t\t\t</LN>\n");
        }
        append(out, "\t\t\t\t</LDevice>\n");
    }
    append(out, "\t\t\t</Server>\n\t\t</AccessPoint>\n\t</IED>\n");
}

}  // namespace

std::string generate_substation(const SubstationSpec& spec) {
    std::string out;
    // Only a reservation to limit regrowth while appending. A guess that is too low or too high
    // affects memory and speed, not the text.
    out.reserve(spec.ied_count * 400'000);
    append(out, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                "<SCL xmlns=\"http://www.iec.ch/61850/2003/SCL\" version=\"2007\" revision=\"B\" release=\"4\">\n"
                "\t<Header id=\"SyntheticSubstation\" toolID=\"generator\" version=\"1\" revision=\"1\"/>\n"
                "\t<Substation name=\"S1\">\n\t\t<VoltageLevel name=\"110kV\">\n\t\t\t<Bay name=\"B1\"/>\n\t\t</VoltageLevel>\n\t</Substation>\n"
                "\t<Communication>\n\t\t<SubNetwork name=\"StationBus\" type=\"8-MMS\">\n");
    // The sections stand apart in the document, so the IEDs are walked once for each instead of
    // once in all. Every pass has to use the same index range, or names in one section would have
    // no counterpart in another.
    for (std::size_t i = 0; i < spec.ied_count; ++i) write_communication(out, ied_name(i), i);
    append(out, "\t\t</SubNetwork>\n\t</Communication>\n");
    for (std::size_t i = 0; i < spec.ied_count; ++i) write_ied(out, spec, i);
    append(out, "\t<DataTypeTemplates>\n");
    for (std::size_t i = 0; i < spec.ied_count; ++i) write_types(out, ied_name(i));
    append(out, "\t</DataTypeTemplates>\n</SCL>\n");
    return out;
}

// Generates documents with two IEDs and with one and subtracts their sizes, so the fixed header
// and closing tags cancel out: (H + 2B) - (H + B) = B. The ied_count of the given spec is ignored;
// its other counts decide the result. For large documents it is an estimate, as some index numbers
// gain digits. Callers divide a wanted file size by it to get the number of IEDs.
std::size_t bytes_per_ied(const SubstationSpec& spec) {
    SubstationSpec two = spec;
    two.ied_count = 2;
    SubstationSpec one = spec;
    one.ied_count = 1;
    return generate_substation(two).size() - generate_substation(one).size();
}

}  // namespace kvx::bench
