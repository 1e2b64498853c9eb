/*
 * Builds a pay-table panel as the game scene does and checks the entries that the pays, lines,
 * bonus and rules lists create from their templates. The fixture's Build puts the bundle on the
 * shared controller, places one template per list under its own parent, and lets the pay table
 * fill the lists when the build ends. Entries then reads the copies back as siblings of the placed
 * template. Destroyed objects go only when the engine steps, so a test that builds twice has to
 * step before it counts again.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "content/AssetBundleController.h"
#include "content/BundleFixture.h"
#include "content/ItemBonus.h"
#include "content/ItemLine.h"
#include "content/ItemPay.h"
#include "content/ItemRule.h"
#include "content/PayTable.h"
#include "model/SymbolKind.h"
#include "platform/core/Engine.h"
#include "platform/core/SceneObject.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"

namespace nl {
namespace {

using test::GameBundleBuilder;

// The two colours differ, so a cell's colour alone tells whether a payline crosses it.
constexpr Color kLit{1, 0.8f, 0, 1};
constexpr Color kDark{0.2f, 0.2f, 0.2f, 1};

// Sprites are compared by pointer in these tests, so two calls with the same name give two
// different pictures.
SpritePtr Named(const std::string& name) {
    auto sprite = std::make_shared<Sprite>();
    sprite->name = name;
    return sprite;
}

// The picture the scene set-up gives the bonus and rule templates.
const SpritePtr& TemplatePicture() {
    // One shared instance, so a test can tell by pointer that an entry kept the template's
    // picture.
    static const SpritePtr picture = Named("template");
    return picture;
}

// An entry: a picture on the object, and texts on two children.
template <class Item>
Template TextItem(const char* name, const char* first, const char* second) {
    // The recipe keeps the raw name pointers and uses them again at each instantiation, so callers
    // pass string literals, which outlive it.
    return Template(name, [first, second](SceneObject& o) {
        auto* image = o.AddComponent<Image>();
        image->sprite = TemplatePicture();
        auto* a = o.CreateChild(first)->AddComponent<Text>();
        // A null second name means the entry has one text only, as the bonus and rule entries do.
        Text* b = second ? o.CreateChild(second)->AddComponent<Text>() : nullptr;
        auto* item = o.AddComponent<Item>();
        item->sprite = image;
        // The item types have different text fields, so the choice is made at compile time and the
        // branch that does not fit the type is never instantiated.
        if constexpr (std::is_same_v<Item, ItemPay>) {
            item->label = a;
            item->value = b;
        } else {
            item->description = a;
        }
    });
}

Template LineItem() {
    return Template("itemLine", [](SceneObject& o) {
        SceneObject* grid = o.CreateChild("grid");
        Template dot("dot", [](SceneObject& d) { d.AddComponent<Image>(); });
        auto* item = o.AddComponent<ItemLine>();
        // The grid holds one placed dot and the item also gets the recipe to copy it with. The
        // placed one stays as child 0, in front of the copies.
        item->pointLine = dot.Instantiate(grid);
        item->pointLineRecipe = dot;
        item->colorEnable = kLit;
        item->colorDisable = kDark;
    });
}

class PayTableScreensTest : public ::testing::Test {
protected:
    void SetUp() override {
        SceneObject* holder = engine.ActiveScene()->CreateObject("content");
        // The holder is switched off before the component is added, and Instance is set by hand,
        // because the tests need the controller only to hold the bundle.
        holder->SetActive(false);
        controller = holder->AddComponent<AssetBundleController>();
        AssetBundleController::Instance = controller;
    }
    // Instance is static and outlives the fixture, so it is cleared before the engine and its
    // objects go.
    void TearDown() override { AssetBundleController::Instance = nullptr; }

    // Builds the pay-table panel with its four placed templates and the pay table over
    // `bundle`, as the game scene's set-up does: the pay table is created, and so builds
    // the lists, once everything else is in place.
    PayTable* Build(ContentBundlePtr bundle, const std::function<void(PayTable&)>& configure = {},
                    bool panelActive = true) {
        // The bundle has to be in place before the build, since the pay table reads it while it is
        // being created.
        controller->bundle = std::move(bundle);
        engine.BeginBuild();
        panel = engine.ActiveScene()->CreateObject("panel");
        panel->SetActive(panelActive);
        PayTable* table = engine.ActiveScene()->CreateObject("paytable")->AddComponent<PayTable>();
        // The references point at the table's own fields, so writing through a List, even a copy
        // of one, sets the table.
        struct List {
            const char* name;
            Template recipe;
            Ref<SceneObject>& placed;
            Template& kept;
        };
        for (List list : {List{"pays", TextItem<ItemPay>("itemPay", "label", "value"), table->itemPay,
                               table->itemPayRecipe},
                          List{"lines", LineItem(), table->itemLine, table->itemLineRecipe},
                          List{"bonus", TextItem<ItemBonus>("itemBonus", "description", nullptr),
                               table->itemBonus, table->itemBonusRecipe},
                          List{"rules", TextItem<ItemRule>("itemRule", "description", nullptr),
                               table->itemRule, table->itemRuleRecipe}}) {
            // Each template gets a parent of its own. Entries relies on this, as it takes every
            // sibling of the template for an entry.
            list.placed = list.recipe.Instantiate(panel->CreateChild(list.name));
            list.kept = list.recipe;
        }
        if (configure) {
            // Runs after the templates are wired and before the build ends, so a test can set the
            // bonus and rule texts or take a template away again.
            configure(*table);
        }
        engine.EndBuild();
        return table;
    }

    // The entries of a list: every child of the template's parent but the template, in order.
    static std::vector<SceneObject*> Entries(const Ref<SceneObject>& placed) {
        std::vector<SceneObject*> entries;
        for (const auto& child : placed->Parent()->Children()) {
            if (child.get() != placed.Get()) {
                entries.push_back(child.get());
            }
        }
        return entries;
    }

    // The entry must have a child of that name with a Text on it, as both results are used
    // unchecked.
    static std::string TextOf(SceneObject* entry, const char* child) {
        return entry->Find(child)->GetComponent<Text>()->text;
    }
    static SpritePtr PictureOf(SceneObject* entry) { return entry->GetComponent<Image>()->sprite; }

    Engine engine;
    AssetBundleController* controller = nullptr;
    SceneObject* panel = nullptr;
};

// Nine ordinary symbols, a wild and a scatter.
ContentBundlePtr NineAndSpecials() {
    // The symbols come out as a1 to a9 at indexes 0 to 8, the wild at 9 and the scatter at 10,
    // eleven in all. The tests below use these positions.
    GameBundleBuilder game;
    std::string data;
    for (int i = 1; i <= 9; ++i) {
        data += "a" + std::to_string(i) + "\n";
        game.Avatars({"a" + std::to_string(i)});
    }
    return game.Avatars({"wild", "scatter"}).Data(data + "WILD\nSCATTER\n").Open();
}

TEST_F(PayTableScreensTest, PaysListHasOneEntryPerSymbolAndHidesThoseWithoutPays) {
    for (bool panelActive : {true, false}) {
        SCOPED_TRACE(panelActive ? "panel shown while building" : "panel opened later");
        PayTable* table = Build(NineAndSpecials(), {}, panelActive);
        ASSERT_EQ(table->settingPays.size(), 11u);
        // In the second round the panel was hidden while the lists were built, so it is shown here
        // before the entries' state is read.
        panel->SetActive(true);

        std::vector<SceneObject*> entries = Entries(table->itemPay);
        ASSERT_EQ(entries.size(), 11u);
        EXPECT_FALSE(table->itemPay->ActiveSelf());
        for (size_t i = 0; i < entries.size(); ++i) {
            const std::string& name = table->settingPays[i].Name;
            EXPECT_EQ(PictureOf(entries[i]),
                      controller->bundle->LoadSprite("root/game/avatar/" + name + ".png"))
                << name;
            // Of the eleven symbols only the scatter has a pay row of zeros, so only its entry
            // hides itself.
            EXPECT_EQ(entries[i]->ActiveSelf(), name != "scatter") << name;
        }
        struct Row {
            size_t index;
            std::string label;
            std::string value;
        };
        // Column i of a pay row is the pay for i + 1 symbols, and zero columns are left out. The
        // row of a1 is {0, 0, 5, 8, 15}, which gives the labels 3, 4 and 5 with 5, 8 and 15. The
        // scatter has zeros throughout, so both texts are empty.
        for (const Row& row : std::vector<Row>{
                 {0, "3:\n4:\n5:\n", "5\n8\n15\n"}, {9, "3:\n4:\n5:\n", "80\n100\n150\n"}, {10, "", ""}}) {
            EXPECT_EQ(TextOf(entries[row.index], "label"), row.label) << row.index;
            EXPECT_EQ(TextOf(entries[row.index], "value"), row.value) << row.index;
        }

        // Shown again later, an entry without pays still hides itself.
        panel->SetActive(false);
        // The entry is switched on by hand while its panel is hidden, so it must be the showing of
        // the panel that hides it again.
        entries[10]->SetActive(true);
        panel->SetActive(true);
        EXPECT_FALSE(entries[10]->ActiveSelf());
        EXPECT_TRUE(entries[0]->ActiveSelf());

        // Both objects go at the next step, so the second round starts without the first round's
        // panel and table.
        engine.Destroy(panel);
        engine.Destroy(table->GetObject());
        engine.Step();
    }
}

TEST_F(PayTableScreensTest, LinesListLightsTheCellsOfEachPayline) {
    PayTable* table = Build(NineAndSpecials());
    std::vector<SceneObject*> entries = Entries(table->itemLine);
    ASSERT_EQ(entries.size(), 9u);

    struct Case {
        size_t line;
        std::vector<int> lit;  // dot r * 5 + c, row 0 first
    };
    for (const Case& c : std::vector<Case>{{0, {5, 6, 7, 8, 9}},
                                           {3, {0, 4, 6, 8, 12}},  // rows 0, 1, 2, 1, 0
                                           {7, {1, 2, 3, 5, 9}},   // rows 1, 0, 0, 0, 1
                                           {8, {5, 9, 11, 12, 13}}}) {
        SceneObject* grid = entries[c.line]->Find("grid");
        // Asserted because the loop below reads children 1 to 15.
        ASSERT_EQ(grid->ChildCount(), 16u) << "the placed dot and fifteen copies";
        EXPECT_FALSE(grid->Child(0)->ActiveSelf()) << "the placed dot is hidden";
        for (int dot = 0; dot < 15; ++dot) {
            SceneObject* copy = grid->Child(static_cast<size_t>(dot) + 1);
            const bool lit = std::find(c.lit.begin(), c.lit.end(), dot) != c.lit.end();
            EXPECT_TRUE(copy->ActiveSelf());
            EXPECT_EQ(copy->GetComponent<Image>()->color, lit ? kLit : kDark)
                << "line " << c.line << " dot " << dot;
        }
    }
}

TEST_F(PayTableScreensTest, BonusAndRuleListsShowTheirEntriesInOrder) {
    const SpritePtr page1 = Named("page1");
    const SpritePtr page2 = Named("page2");
    // Standard(3) has a wild, a scatter and a bonus but no OTHER line, so the middle entry finds
    // no symbol to take a picture from.
    PayTable* table = Build(GameBundleBuilder::Standard(3).Open(), [&](PayTable& t) {
        t.settingBonus = {{SymbolKind::Bonus, "pick three", {}},
                          {SymbolKind::Other, "boost", {}},  // the game has no such symbol
                          {SymbolKind::Wild, "risk it", {}}};
        t.settingRules = {{page1, "first page"}, {page2, "second page"}};
    });

    std::vector<SceneObject*> bonus = Entries(table->itemBonus);
    ASSERT_EQ(bonus.size(), 3u);
    EXPECT_FALSE(table->itemBonus->ActiveSelf());
    struct Expected {
        SpritePtr picture;
        std::string text;
    };
    // An entry whose kind is in the game shows that symbol's still picture from avatar/, not an
    // animation frame. The one without a symbol keeps the template's picture.
    const std::vector<Expected> bonusRows{
        {controller->bundle->LoadSprite("root/game/avatar/bonus.png"), "pick three"},
        {TemplatePicture(), "boost"},
        {controller->bundle->LoadSprite("root/game/avatar/wild.png"), "risk it"}};
    const std::vector<Expected> ruleRows{{page1, "first page"}, {page2, "second page"}};
    for (size_t i = 0; i < bonusRows.size(); ++i) {
        EXPECT_EQ(PictureOf(bonus[i]), bonusRows[i].picture) << i;
        EXPECT_EQ(TextOf(bonus[i], "description"), bonusRows[i].text);
        EXPECT_TRUE(bonus[i]->ActiveSelf());
    }

    std::vector<SceneObject*> rules = Entries(table->itemRule);
    ASSERT_EQ(rules.size(), 2u);
    for (size_t i = 0; i < ruleRows.size(); ++i) {
        EXPECT_EQ(PictureOf(rules[i]), ruleRows[i].picture) << i;
        EXPECT_EQ(TextOf(rules[i], "description"), ruleRows[i].text);
    }
}

TEST_F(PayTableScreensTest, BuildingAgainLeavesOneSetOfEntries) {
    PayTable* table = Build(NineAndSpecials(), [](PayTable& t) {
        t.settingRules = {{Named("old"), "old page"}, {Named("old2"), "old page 2"}};
    });
    // Two old pages against one new page: if the old entries stayed, the count at the end would be
    // three.
    std::vector<SceneObject*> first = Entries(table->itemRule);
    ASSERT_EQ(first.size(), 2u);

    table->settingRules = {{Named("new"), "new page"}};
    table->CreateBonus();
    table->CreateLine();
    table->CreatePay();
    table->CreateRule();
    // The earlier entries go at the end of the frame and are hidden at once.
    for (SceneObject* old : first) {
        // The pointers in first are still valid here, as the objects go only with the step below.
        // They must not be used after it.
        EXPECT_FALSE(old->ActiveInHierarchy());
    }
    engine.Step();

    struct Case {
        const Ref<SceneObject>& placed;
        size_t entries;
    };
    // The bonus list is empty because this test never sets settingBonus. The other counts are
    // eleven symbols, nine paylines and the one new page.
    for (const Case& c : std::vector<Case>{
             {table->itemPay, 11}, {table->itemLine, 9}, {table->itemBonus, 0}, {table->itemRule, 1}}) {
        EXPECT_EQ(Entries(c.placed).size(), c.entries) << c.placed->name;
        EXPECT_FALSE(c.placed->ActiveSelf()) << c.placed->name;
    }
    EXPECT_EQ(TextOf(Entries(table->itemRule)[0], "description"), "new page");
}

TEST_F(PayTableScreensTest, ListsWithoutATemplateAreLeftAlone) {
    PayTable* table = Build(NineAndSpecials(), [](PayTable& t) {
        // The placed rule object is hidden by hand, because once the reference is reset the table
        // has no way to reach it.
        t.itemRule->SetActive(false);
        t.itemRule.Reset();
        t.itemPayRecipe = Template();  // placed, but nothing to copy it with
        t.settingRules = {{Named("page"), "page"}};
    });
    // The one child is the placed template, so no page was copied even though settingRules has
    // one.
    EXPECT_EQ(panel->Find("rules")->ChildCount(), 1u);
    EXPECT_TRUE(Entries(table->itemPay).empty());
    // The placed pay template is hidden even when there is no recipe to copy it with.
    EXPECT_FALSE(table->itemPay->ActiveSelf());
    // A list without a template does not keep the others from being built.
    EXPECT_EQ(Entries(table->itemLine).size(), 9u);
}

}  // namespace
}  // namespace nl
