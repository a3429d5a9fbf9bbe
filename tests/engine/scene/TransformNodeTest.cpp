// The node tree: parent links from addChild and the depth-first world-matrix
// refresh that starts from the node's own local matrix.
#include "engine/scene/TransformNode.h"
#include "tests/engine/scene/MatrixMatchers.h"

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

namespace {

using nolvar::TransformNode;
using scenetest::matricesNear;

// Builds a free-standing node with a given local matrix, to keep the tree set-ups short.
std::shared_ptr<TransformNode> makeNode(const char* name, const glm::mat4& local)
{
    auto node = std::make_shared<TransformNode>(name);
    node->localMatrix = local;
    return node;
}

TEST(TransformNode, StartsWithIdentityMatricesAndNoParent)
{
    const TransformNode node("lamp");
    EXPECT_EQ(node.name, "lamp");
    EXPECT_EQ(node.localMatrix, glm::mat4(1.0f));
    EXPECT_EQ(node.worldMatrix, glm::mat4(1.0f));
    EXPECT_TRUE(node.parent.expired());
    EXPECT_TRUE(node.children.empty());
}

// Re-parenting only rewrites the child's weak parent link. The old parent's children list still
// holds the child, so afterwards the child appears in two lists.
TEST(TransformNode, AddChildLinksParentAndKeepsTheOldParentsEntry)
{
    auto first = std::make_shared<TransformNode>("first");
    auto second = std::make_shared<TransformNode>("second");
    auto child = std::make_shared<TransformNode>("child");
    auto sibling = std::make_shared<TransformNode>("sibling");

    first->addChild(child);
    first->addChild(sibling);
    EXPECT_EQ(child->parent.lock(), first);
    EXPECT_EQ(first->children, (std::vector{child, sibling}));

    second->addChild(child);
    EXPECT_EQ(child->parent.lock(), second);
    EXPECT_EQ(first->children, (std::vector{child, sibling}));
    EXPECT_EQ(second->children, (std::vector{child}));
}

// Starting at root, the root's world matrix becomes its own local matrix; the outer parent's world
// matrix is ignored. Each descendant gets its parent's world times its own local, down every
// branch, including the leg sibling after the arm chain.
TEST(TransformNode, UpdateWorldMatrixComposesLocalsDepthFirstFromTheNodeItself)
{
    const glm::mat4 outerLocal = glm::translate(glm::mat4(1.0f), {100.0f, 0.0f, 0.0f});
    const glm::mat4 rootLocal = glm::translate(glm::mat4(1.0f), {1.0f, 2.0f, 3.0f});
    const glm::mat4 armLocal = glm::rotate(glm::mat4(1.0f), glm::radians(90.0f), {0.0f, 0.0f, 1.0f});
    const glm::mat4 handLocal = glm::translate(glm::mat4(1.0f), {0.0f, 5.0f, 0.0f});
    const glm::mat4 fingerLocal = glm::scale(glm::mat4(1.0f), {2.0f, 2.0f, 2.0f});
    const glm::mat4 legLocal = glm::translate(glm::mat4(1.0f), {0.0f, -1.0f, 0.0f});
    auto outer = makeNode("outer", outerLocal);
    auto root = makeNode("root", rootLocal);
    auto arm = makeNode("arm", armLocal);
    auto hand = makeNode("hand", handLocal);
    auto finger = makeNode("finger", fingerLocal);
    auto leg = makeNode("leg", legLocal);
    outer->addChild(root);
    // A 7x scale that cannot appear in any expected product, so it would show if it leaked in.
    outer->worldMatrix = glm::scale(glm::mat4(1.0f), {7.0f, 7.0f, 7.0f}); // must not be consulted
    root->addChild(arm);
    arm->addChild(hand);
    hand->addChild(finger);
    root->addChild(leg);

    root->updateWorldMatrix();

    EXPECT_TRUE(matricesNear(root->worldMatrix, rootLocal));
    EXPECT_TRUE(matricesNear(arm->worldMatrix, rootLocal * armLocal));
    EXPECT_TRUE(matricesNear(hand->worldMatrix, rootLocal * armLocal * handLocal));
    EXPECT_TRUE(matricesNear(finger->worldMatrix, rootLocal * armLocal * handLocal * fingerLocal));
    EXPECT_TRUE(matricesNear(leg->worldMatrix, rootLocal * legLocal));
    // The hand sits 5 along the arm's rotated y axis: (1 - 5, 2, 3).
    EXPECT_TRUE(scenetest::vectorsNear(glm::vec3(hand->worldMatrix[3]), glm::vec3(-4.0f, 2.0f, 3.0f)));
    // The refresh does not walk upwards, so the parent keeps whatever was written into it.
    EXPECT_EQ(outer->worldMatrix, glm::scale(glm::mat4(1.0f), {7.0f, 7.0f, 7.0f}));
}

// Refreshing the left child alone gives it its local matrix as its world, although root translates
// by 1 in x. The root and its sibling keep their stale 3x scale.
TEST(TransformNode, UpdateWorldMatrixOnASubtreeLeavesTheRestAlone)
{
    auto root = makeNode("root", glm::translate(glm::mat4(1.0f), {1.0f, 0.0f, 0.0f}));
    auto left = makeNode("left", glm::translate(glm::mat4(1.0f), {0.0f, 1.0f, 0.0f}));
    auto right = makeNode("right", glm::mat4(1.0f));
    root->addChild(left);
    root->addChild(right);
    const glm::mat4 stale = glm::scale(glm::mat4(1.0f), {3.0f, 3.0f, 3.0f});
    root->worldMatrix = stale;
    right->worldMatrix = stale;

    left->updateWorldMatrix();

    EXPECT_TRUE(matricesNear(left->worldMatrix, left->localMatrix));
    EXPECT_EQ(root->worldMatrix, stale);
    EXPECT_EQ(right->worldMatrix, stale);
}

} // namespace
