/*
 * Defines the stage manager base's destructor, which has nothing of its own to release.
 */
#include "core/SCIImageStageManager.h"

SCIImageStageManager::~SCIImageStageManager() = default;
