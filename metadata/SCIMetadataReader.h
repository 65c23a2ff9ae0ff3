#pragma once
// Base of the readers that fill a metadata database from some source.

#include "core/SCUtilException.h"

class SCIMetadataDatabase;

// Holds the target database (not owned; it must outlive the reader).
class SCIMetadataReader {
public:
    explicit SCIMetadataReader(SCIMetadataDatabase& target) noexcept : m_target(&target) {}
    virtual ~SCIMetadataReader();

    SCIMetadataReader(const SCIMetadataReader&) = delete;
    SCIMetadataReader& operator=(const SCIMetadataReader&) = delete;

    // Reads the source into the target; 0 or a status.
    [[nodiscard]] virtual SCStatus read() = 0;

protected:
    SCIMetadataDatabase& getTarget() const noexcept { return *m_target; }

private:
    SCIMetadataDatabase* m_target;
};
