// Parent links and the depth-first world-matrix refresh of the node tree.
#include "engine/scene/TransformNode.h"

namespace nolvar {

void TransformNode::addChild(const std::shared_ptr<TransformNode>& child)
{
    child->parent = weak_from_this();
    children.push_back(child);
}

void TransformNode::updateWorldMatrix()
{
    worldMatrix = localMatrix;
    updateChildren();
}

void TransformNode::updateChildren()
{
    for (const std::shared_ptr<TransformNode>& child : children) {
        child->worldMatrix = worldMatrix * child->localMatrix;
        child->updateChildren();
    }
}

} // namespace nolvar
