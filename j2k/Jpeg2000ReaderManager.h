#pragma once
// The image-stage manager of one JPEG 2000 source: one image per codestream.
//
// initialize() counts the codestreams of the source and sets each up once (a JPCReader with
// the default options, released at once), recording a summary per codestream: size, band count,
// data type, colour space and geo coordinate. Afterwards createJPCReader / createImageStage make
// the reader of a codestream with that codestream's options (setCodestreamOptions).
//
// Metadata: every reader gets the records of the file's uuid metadata boxes (classical records,
// the "MSIG" geo block, the GeoJP2 TIFF directory, read in this order, later records replacing
// earlier ones); a box that does not read leaves its records out and fails nothing. The boxes
// are read once, for the first reader, so a file of many codestreams is not searched again for
// every one of them.
//
// Codec messages: OpenJPEG reports errors and warnings per codec, and every codec collects its
// own (J2KCodecMessages): an error becomes status 50905 "JP2: internal error (%s)" whose value
// is "E" followed by the codec's text. Two managers never share or replace each other's sink.
//
// The manager owns its source when told so (J2KImageReader hands it over), and readers retain
// the manager, so the source lives as long as any reader of it. Reference-counted; made by
// create() with one reference.

#include <cstdint>
#include <memory>
#include <vector>

#include "core/SCIDataType.h"
#include "core/SCIGeoCoord.h"
#include "core/SCIImageStageManager.h"

class JPCReader;
class Jpeg2000ReaderSource;
class SCIImageStage;
class SCIMetadataDatabase;

class Jpeg2000ReaderManager : public SCIImageStageManager {
public:
    struct CodestreamOptions {
        bool isPersistent = true;
        float rate = -1.0f;      // 0 or below: no byte limit
        int32_t component = -1;  // -1: all components
    };

    // What a codestream's reader reported when it was first set up.
    struct CodestreamSummary {
        uint32_t width = 0;
        uint32_t height = 0;
        uint16_t numBands = 0;
        SCIDataType dataType = SCI_DATATYPE_INVALID;
        SCIColorSpace colorSpace = SCI_COLORSPACE_INVALID;
        SCIGeoCoord geoCoord;
    };

    // A new manager, or null when memory is short.
    static Jpeg2000ReaderManager* create();

    // Takes the source (deleted with the manager when ownsSource, also when initialize fails)
    // and sets every codestream up once, with the default options or, for codestream 0, with
    // firstOptions when given (so that a reader that shows one component of a codestream whose
    // components differ in size is not refused by the set-up with all components). The first
    // failing codestream's status is returned.
    [[nodiscard]] SCStatus initialize(Jpeg2000ReaderSource* source, bool ownsSource,
                                      const CodestreamOptions* firstOptions = nullptr);

    // The reader of codestream index as an image stage (one reference for the caller); stage is
    // set only on success. 50954 for an index out of range.
    [[nodiscard]] SCStatus createImageStage(uint32_t index, SCIImageStage*& stage) override;
    // Options of the readers made later for codestream i: 0, or 50954 for i out of range.
    [[nodiscard]] virtual SCStatus setCodestreamOptions(int i, bool isPersistent, float rate,
                                                        int32_t component);
    // A new reader of codestream i. On failure out may still hold the failed reader, which the
    // caller releases. 50954 for i out of range.
    [[nodiscard]] virtual SCStatus createJPCReader(int i, JPCReader*& out);

    // The summary and options of codestream i, or null for i out of range.
    const CodestreamSummary* getSummary(uint32_t i) const;
    const CodestreamOptions* getOptions(uint32_t i) const;
    Jpeg2000ReaderSource* getSource() const noexcept { return m_source; }

    // The uuid metadata of the source into db (see J2KUUIDMetadata.h); an absent box gives 0.
    [[nodiscard]] SCStatus readClassicalMetadataBox(SCIMetadataDatabase& db);
    [[nodiscard]] SCStatus readMSIGBox(SCIMetadataDatabase& db);
    [[nodiscard]] SCStatus readGeoJP2Box(SCIMetadataDatabase& db);

protected:
    Jpeg2000ReaderManager();
    ~Jpeg2000ReaderManager() override;

private:
    SCStatus buildCodestreamTable(const CodestreamOptions* firstOptions);
    SCStatus getUUIDMetadata(const SCIMetadataDatabase*& metadata);

    Jpeg2000ReaderSource* m_source = nullptr;
    bool m_ownsSource = false;
    std::vector<CodestreamOptions> m_options;
    std::vector<CodestreamSummary> m_summaries;
    std::unique_ptr<SCIMetadataDatabase> m_uuidMetadata;  // read on first use
};
