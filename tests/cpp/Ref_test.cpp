// Owning and weak handles on nodes.
#include "LampModel.hpp"

namespace kad::test {
namespace {

using Refs = LampTest;

TEST_F(Refs, RefOutlivingItsTreeReadsAsDestroyed) {
    Ref child;
    {
        Ref root = Ref::create(lamp.get());
        child = Ref::create(lamp.get(), root);
        EXPECT_EQ(child.parent(), root);
        root.destroy();  // takes the child with it
    }
    EXPECT_FALSE(child.alive());
    EXPECT_TRUE(child);  // still refers to the node's memory
    expectError("TARSEL:class:InvalidHandle", [&] { (void)child.get<double>("Level"); });
    expectError("TARSEL:class:InvalidHandle", [&] { child.set("Level", 1.0); });
    EXPECT_EQ(child.children().begin(), std::default_sentinel);
    child.reset();  // frees the memory: the node count is back where it was
    EXPECT_FALSE(child);
}

TEST_F(Refs, MovingAndSharingKeepOneReferenceEach) {
    Ref a = Ref::create(lamp.get());
    KaInterface* node = a.node();
    const int before = node->getRefManager()->externalCount;
    Ref b = std::move(a);
    EXPECT_FALSE(a);
    EXPECT_EQ(b.node(), node);
    Ref c = b.share();
    EXPECT_EQ(node->getRefManager()->externalCount, before + 1);
    c = std::move(b);  // c's own reference goes, b's moves in
    EXPECT_EQ(node->getRefManager()->externalCount, before);
    node->destroy(KaDatabaseClient::getInternalClient());
}

TEST_F(Refs, WeakRefReadsNullOnceTheNodeIsDestroyed) {
    Ref l = Ref::create(lamp.get());
    WeakRef weak(l);
    WeakRef copy = weak;
    EXPECT_EQ(weak.get(), l);
    {
        Ref locked = copy.lock();
        EXPECT_EQ(locked, l);
    }
    l.destroy();
    EXPECT_TRUE(weak.expired());
    EXPECT_TRUE(copy.expired());
    EXPECT_FALSE(weak.lock());
}

}  // namespace
}  // namespace kad::test
