/*
 * Defines the virtual destructor through which derived readers are destroyed; the target database
 * is left alone.
 */
#include "metadata/SCIMetadataReader.h"

SCIMetadataReader::~SCIMetadataReader() = default;
