#pragma once
// Octree colour quantization (Gervautz and Purgathofer): pixels descend a tree
// of colour bits, and while there are more leaves than colours wanted, the most
// recently created node of the deepest level that still has children is folded
// into a leaf. The palette is the leaves' average colours, depth first.
#include <cstdint>
#include <vector>

#include "Image.h"

class COctreeQuantizer {
public:
    // colorBits: levels below the root (one per colour bit, at most 8).
    explicit COctreeQuantizer(int maxColors = 256, int colorBits = 7);

    void AddImage(const Image& image);
    void AddColor(BgrColor color);

    int GetLeafCount() const { return m_leafCount; }
    // The leaves' colours (integer averages), children visited from 0 to 7.
    std::vector<BgrColor> GetPalette() const;

private:
    static constexpr int kNone = -1;
    struct Node {
        bool isLeaf = false;
        std::uint32_t pixelCount = 0;
        std::uint64_t redSum = 0, greenSum = 0, blueSum = 0;
        int children[8] = {kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone};
        int nextReducible = kNone;
    };

    int NewNode(int level);
    void FreeNode(int node);
    void Reduce();
    void CollectPalette(int node, std::vector<BgrColor>& palette) const;

    int m_maxColors;
    int m_colorBits;
    int m_leafCount = 0;
    int m_root = kNone;
    std::vector<Node> m_nodes;  // node pool; freed slots are reused
    std::vector<int> m_freeNodes;
    std::vector<int> m_reducibleHeads;  // per level, most recent node first
};
