/*
 * Builds a palette from pixels while keeping the leaf count within the limit after each added
 * colour. AddImage feeds AddColor, which follows or grows one path through the node pool, adds the
 * colour to the leaf at its end and calls Reduce until the count fits. NewNode threads interior
 * nodes onto per-level lists, from which Reduce picks its candidates. Nodes refer to each other by
 * pool index, because growing the pool can invalidate references.
 */
#include "OctreeQuantizer.h"

#include <algorithm>

COctreeQuantizer::COctreeQuantizer(int maxColors, int colorBits)
    : m_maxColors(std::max(1, maxColors)),
      m_colorBits(std::clamp(colorBits, 1, 8)),
      m_reducibleHeads(static_cast<std::size_t>(m_colorBits), kNone) {}

int COctreeQuantizer::NewNode(int level) {
    int index;
    if (!m_freeNodes.empty()) {
        index = m_freeNodes.back();
        m_freeNodes.pop_back();
        // A reused slot still holds its old sums and leaf flag, so it must be reset.
        m_nodes[index] = Node{};
    } else {
        index = static_cast<int>(m_nodes.size());
        m_nodes.emplace_back();
    }
    Node& node = m_nodes[index];
    if (level == m_colorBits) {
        node.isLeaf = true;
        ++m_leafCount;
    } else {
        node.nextReducible = m_reducibleHeads[level];
        m_reducibleHeads[level] = index;
    }
    return index;
}

void COctreeQuantizer::FreeNode(int node) {
    m_freeNodes.push_back(node);
}

void COctreeQuantizer::AddColor(BgrColor color) {
    if (m_root == kNone) m_root = NewNode(0);
    int index = m_root;
    for (int level = 0; !m_nodes[index].isLeaf; ++level) {
        // The root looks at bit 7, the next level at bit 6: red 200, green 100, blue 50 take child
        // 4, then child 6.
        const int shift = 7 - level;
        const int child = (((color.red >> shift) & 1) << 2) | (((color.green >> shift) & 1) << 1) |
                          ((color.blue >> shift) & 1);
        if (m_nodes[index].children[child] == kNone) {
            const int created = NewNode(level + 1);  // may move the pool
            m_nodes[index].children[child] = created;
        }
        index = m_nodes[index].children[child];
    }
    Node& leaf = m_nodes[index];
    ++leaf.pixelCount;
    leaf.redSum += color.red;
    leaf.greenSum += color.green;
    leaf.blueSum += color.blue;
    while (m_leafCount > m_maxColors) Reduce();
}

void COctreeQuantizer::Reduce() {
    // The deepest non-empty list is needed: the children of its nodes are then all leaves, whose
    // sums can be added without descending further.
    int level = m_colorBits - 1;
    while (level > 0 && m_reducibleHeads[level] == kNone) --level;
    const int index = m_reducibleHeads[level];
    if (index == kNone) return;
    m_reducibleHeads[level] = m_nodes[index].nextReducible;

    Node& node = m_nodes[index];
    int merged = 0;
    for (int& child : node.children) {
        if (child == kNone) continue;
        const Node& leaf = m_nodes[child];
        node.pixelCount += leaf.pixelCount;
        node.redSum += leaf.redSum;
        node.greenSum += leaf.greenSum;
        node.blueSum += leaf.blueSum;
        FreeNode(child);
        child = kNone;
        ++merged;
    }
    node.isLeaf = true;
    // One leaf appears and the merged ones go: folding three turns 257 into 255. A lone child
    // leaves the count unchanged, so AddColor has to loop.
    m_leafCount += 1 - merged;
}

void COctreeQuantizer::AddImage(const Image& image) {
    if (image.GetBitsPerPixel() == 24) {
        for (int y = 0; y < image.GetHeight(); ++y) {
            const std::uint8_t* p = image.GetRow(y);
            for (int x = 0; x < image.GetWidth(); ++x, p += 3) AddColor(BgrColor{p[0], p[1], p[2]});
        }
        return;
    }
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x) AddColor(image.GetPixelColor(x, y));
}

void COctreeQuantizer::CollectPalette(int index, std::vector<BgrColor>& palette) const {
    const Node& node = m_nodes[index];
    if (node.isLeaf) {
        const std::uint64_t count = std::max<std::uint64_t>(node.pixelCount, 1);
        palette.push_back(BgrColor{static_cast<std::uint8_t>(node.blueSum / count),
                                   static_cast<std::uint8_t>(node.greenSum / count),
                                   static_cast<std::uint8_t>(node.redSum / count)});
        return;
    }
    for (int child : node.children)
        if (child != kNone) CollectPalette(child, palette);
}

std::vector<BgrColor> COctreeQuantizer::GetPalette() const {
    std::vector<BgrColor> palette;
    if (m_root != kNone) CollectPalette(m_root, palette);
    return palette;
}
