// Effect bookkeeping without GL: textures and uniforms keyed by the address
// of their name, and removal by an empty texture.
#include "engine/gpu/Texture.h"
#include "engine/gpu/Uniform.h"
#include "engine/scene/Effect.h"

#include <gtest/gtest.h>

namespace {

using namespace nolvar;

// Two equal texts at different addresses.
const char firstName[] = "diffuseSampler";
// Holds the same text as firstName in a separate array, so only the address tells the two keys
// apart.
const char secondName[] = "diffuseSampler";

TEST(Effect, SetTextureKeysByNameAddressAndRemovesWithAnEmptyTexture)
{
    Effect effect(nullptr);
    auto first = std::make_shared<Texture>(GL_TEXTURE_2D);
    auto second = std::make_shared<Texture>(GL_TEXTURE_2D);
    auto replacement = std::make_shared<Texture>(GL_TEXTURE_2D);

    effect.setTexture(firstName, first);
    // secondName is not in the map yet, so an empty texture has nothing to remove.
    effect.setTexture(secondName, nullptr);
    EXPECT_EQ(effect.textures.size(), 1u) << "an empty texture for an absent name changes nothing";

    effect.setTexture(secondName, second);
    ASSERT_EQ(effect.textures.size(), 2u) << "equal text, different address: two entries";
    // Uses the same address as the first call, so the texture is replaced in place and the size
    // stays at two.
    effect.setTexture(firstName, replacement);
    EXPECT_EQ(effect.textures.at(firstName), replacement);
    EXPECT_EQ(effect.textures.at(secondName), second);

    effect.setTexture(firstName, nullptr);
    EXPECT_EQ(effect.textures.count(firstName), 0u);
    EXPECT_EQ(effect.textures.size(), 1u);
}

TEST(Effect, AddUniformReplacesTheEntryWithTheSameNameAddress)
{
    Effect effect(nullptr);
    auto first = std::make_shared<Uniform1<float>>(firstName);
    auto again = std::make_shared<Uniform1<float>>(firstName);
    auto other = std::make_shared<Uniform1<float>>(secondName);

    effect.addUniform(first);
    effect.addUniform(other);
    // This comes after other, yet it replaces first's entry because the two share firstName's
    // address.
    effect.addUniform(again);

    ASSERT_EQ(effect.uniforms.size(), 2u);
    EXPECT_EQ(effect.uniforms.at(firstName), again);
    EXPECT_EQ(effect.uniforms.at(secondName), other);
}

TEST(Effect, StartsWithTheDefaultRenderState)
{
    // Built with a null program; the test expects that construction alone sets the state equal to
    // a value-initialised RenderState and leaves both maps empty.
    const Effect effect(nullptr);
    EXPECT_EQ(effect.state, RenderState{});
    EXPECT_TRUE(effect.textures.empty());
    EXPECT_TRUE(effect.uniforms.empty());
}

} // namespace
