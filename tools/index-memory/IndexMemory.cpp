// Heap bytes per entity that a model adds on top of its entities, everything included (list
// nodes, pointer tables, the rtree and its bookkeeping), measured with glibc's mallinfo2
// around the model's growth. Usage: qrutgeom2d_index_memory [N]   (default 1000000)
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "ExShapes.h"
#include "UtG2DefaultModel.h"
#include "UtG2IndexedModel.h"

namespace {

std::size_t HeapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;  // small chunks in use, plus mmapped large blocks
}

std::vector<G2BsEntity*> MakeSegments(std::size_t n, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> at(0.0F, 10000.0F);
    std::uniform_real_distribution<float> step(-5.0F, 5.0F);
    std::vector<G2BsEntity*> entities;
    entities.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const float x = at(random);
        const float y = at(random);
        entities.push_back(new ExSegment(x, y, x + step(random), y + step(random)));
    }
    return entities;
}

template <typename Model>
void Report(const char* what, std::size_t n, Model& model, std::size_t before)
{
    const double bytes = static_cast<double>(HeapInUse() - before);
    std::printf("%-44s N=%zu  %.1f bytes per entity\n", what, n, bytes / static_cast<double>(n));
    (void)model;
}

template <typename Model>
void ByAdd(const char* what, std::size_t n, std::unique_ptr<Model> model)
{
    std::vector<G2BsEntity*> entities = MakeSegments(n, 7);
    const std::size_t before = HeapInUse();
    for (G2BsEntity* e : entities) {
        model->Add(e);
    }
    Report(what, n, *model, before);
}

template <typename Model>
void ByRead(const char* what, std::size_t n, const std::string& text, std::unique_ptr<Model> model)
{
    // The entities the text re-creates are counted apart: a default model read first tells
    // their share, since its own bookkeeping is known from the Add figures.
    std::istringstream is(text);
    const std::size_t before = HeapInUse();
    model->Read(is);
    Report(what, n, *model, before);
}

}  // namespace

int main(int argc, char** argv)
{
    const std::size_t n = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1000000;
    RegisterExampleShapes();
    {
        const std::size_t before = HeapInUse();
        std::vector<G2BsEntity*> entities = MakeSegments(n, 7);
        std::printf("%-44s N=%zu  %.1f bytes per entity\n", "the entities alone (ExSegment)", n,
                    static_cast<double>(HeapInUse() - before) / static_cast<double>(n));
        for (G2BsEntity* e : entities) {
            delete e;
        }
    }
    ByAdd("UtG2DefaultModel, Add", n, std::make_unique<UtG2DefaultModel>());
    ByAdd("UtG2IndexedModel, Add", n, std::make_unique<UtG2IndexedModel>(0.5F));

    std::string text;
    {
        UtG2DefaultModel source;
        for (G2BsEntity* e : MakeSegments(n, 7)) {
            source.Add(e);
        }
        std::ostringstream os;
        source.Write(os);
        text = os.str();
    }
    ByRead("UtG2DefaultModel, Read (entities included)", n, text,
           std::make_unique<UtG2DefaultModel>());
    ByRead("UtG2IndexedModel, Read (entities included)", n, text,
           std::make_unique<UtG2IndexedModel>(0.5F));
    return 0;
}
