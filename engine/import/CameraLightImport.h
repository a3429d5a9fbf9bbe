// Cameras and lights of a node from Assimp's cameras and lights, which are
// tied to nodes by name. An imported camera looks down its node's +X axis
// with +Y up; a light points down its node's −Y axis. Internal to the
// importer.
#pragma once

#include "engine/import/ImportContext.h"

namespace nolvar {

// Appends a CameraActor when `source` carries a camera; its initial view is
// set by placeImportedCameras once the world matrices are known.
void importCamera(ImportContext& context, const aiNode& source, const std::shared_ptr<TransformNode>& node);

// Points every imported camera down its node's +X axis (world matrices must
// be up to date) and updates it.
void placeImportedCameras(ImportContext& context);

// Appends a LightActor when `source` carries a point, directional or spot
// light. The light's "intensity", "color", "decayStart", "castShadows",
// "innerAngle" and "outerAngle" come from the node's custom properties when
// the file has them (the content scripts write them); otherwise intensity,
// colour, decay and shadows come from the file's light attribute (the
// lightKey metadata of FileFacts.h) and the cone from Assimp. Without
// either, intensity, colour and decay are recovered from what Assimp folded
// them into, and shadows stay off.
void importLight(ImportContext& context, const aiNode& source, const std::shared_ptr<TransformNode>& node);

} // namespace nolvar
