// Outside SCL bytes as the file of another IED and as an IID: the external
// IED record, its merge into a small local document, the GOOSE tree of the
// merged IED, and the IID settings import. Whatever the input, the merged
// document saves, and its save form loads again.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "kvx/scl/external_file_importer.hpp"
#include "kvx/scl/iec61850_config.hpp"
#include "kvx/scl/iid_import_service.hpp"

namespace {

const char* LOCAL =
    "<SCL xmlns=\"http://www.iec.ch/61850/2003/SCL\"><Communication><SubNetwork name=\"S\">"
    "<ConnectedAP iedName=\"DEV1\" apName=\"S1\"/></SubNetwork></Communication>"
    "<IED name=\"DEV1\"><AccessPoint name=\"S1\"><Server><LDevice inst=\"LD0\">"
    "<LN0 lnClass=\"LLN0\" inst=\"\" lnType=\"L0\"><DataSet name=\"DS1\"/></LN0>"
    "<LN prefix=\"GSBI\" lnClass=\"GGIO\" inst=\"1\" lnType=\"G\"/></LDevice></Server></AccessPoint></IED>"
    "<DataTypeTemplates><LNodeType id=\"L0\" lnClass=\"LLN0\"><DO name=\"Mod\" type=\"S\"/></LNodeType>"
    "<LNodeType id=\"G\" lnClass=\"GGIO\"><DO name=\"Ind1\" type=\"S\"/></LNodeType>"
    "<DOType id=\"S\" cdc=\"SPS\"><DA name=\"stVal\" fc=\"ST\" bType=\"BOOLEAN\"/><DA name=\"q\" fc=\"ST\" bType=\"Quality\"/>"
    "<DA name=\"t\" fc=\"ST\" bType=\"Timestamp\"/><DA name=\"subVal\" fc=\"SV\" bType=\"BOOLEAN\"/></DOType>"
    "</DataTypeTemplates></SCL>";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kvx::scl;
    std::unique_ptr<Iec61850Config> source;
    try {
        source = Iec61850Config::from_bytes(std::string(reinterpret_cast<const char*>(data), size));
    } catch (const SclParseError&) {
        return 0;
    }
    auto local = Iec61850Config::from_bytes(LOCAL);
    if (auto record = ExternalFileImporter::build_runtime_external_ied(*source)) {
        if (local->runtime.import_external_ied_runtime(*record) == ExternalImportStatus::imported)
            (void)local->extref.get_external_goose_tree(record->name);
    }
    (void)IidImportService(*local).import_iid_settings(*source);
    (void)local->extref.get_existing_ext_refs();
    const std::string saved = local->prepare_to_save();
    (void)Iec61850Config::from_bytes(saved)->prepare_to_save();
    return 0;
}
