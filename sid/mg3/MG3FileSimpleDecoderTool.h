#pragma once
// The MG3 decoder tool of an image in a file container: the decoder tool bound to the file's
// plane source, with every decode step bracketed by the opening and closing of the streams.

#include <cstdint>

#include "sid/mg3/MG3DecoderTool.h"

class MG3FilePlaneStoreClient;
class MG3FileSimpleContainer;
class MG3FileSimplePlaneSource;

// decodeBegin and decodeStrip open the container's stream and the plane-store client's stream
// (each only when closed), run the decode step and close both again; the closes do nothing
// when the container keeps its stream open. The decode step's failure comes first, then the
// first close failure. decodeEnd touches no stream.
class MG3FileSimpleDecoderTool : public MG3DecoderTool {
public:
    // A new tool holding one reference; null when memory is short.
    static MG3FileSimpleDecoderTool* create() noexcept;

    // Binds the tool to the plane source and the container behind it (both not owned; they must
    // outlive the tool),
    // makes its plane-store client (owned by the tool) and sets the decoder tool up over the
    // plane source's image information and the client, with the image source's level count and
    // image-record values. Once per tool (2010 the second time); 2012 when no client can be made.
    [[nodiscard]] SCStatus setPlaneSource(MG3FileSimplePlaneSource& source,
                                          MG3FileSimpleContainer& container,
                                          const MG3DecoderToolSource& values);

    // The file's size (opened and closed around the query when the container leaves it
    // closed); -1 before setPlaneSource.
    int64_t getPhysicalFileSize() const override;

    [[nodiscard]] SCStatus decodeBegin(const SCIScene& scene) override;
    [[nodiscard]] SCStatus decodeStrip(SCISceneBuffer& buffer, const SCIScene& stripScene) override;

protected:
    MG3FileSimpleDecoderTool() noexcept;
    ~MG3FileSimpleDecoderTool() override;

private:
    template <class Step>
    SCStatus withStreams(Step step);

    MG3FileSimplePlaneSource* m_planeSource = nullptr;
    MG3FileSimpleContainer* m_container = nullptr;
    MG3FilePlaneStoreClient* m_client = nullptr;  // owned by the decoder tool base
};
