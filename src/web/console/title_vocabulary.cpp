// The title vocabulary: title categories, their words, and words loaded in
// bulk from an uploaded word file.
#include "content_pages.hpp"
#include "quon/data/business/tables.hpp"
#include "quon/platform/text/encoding.hpp"
#include "quon/web/runtime/common_helper.hpp"
#include "title_original_categories.hpp"

namespace Quon::Plenthor::Web::Management {
namespace {

namespace Bll = DataAccess::Business;
namespace Model = DataAccess::Model;
using Model::DateTime;

// The words of a category that a site's page lists: the site's own and the
// shared ones (SiteId 0).
constexpr std::string_view kCategoryWords =
    "(SiteId = @SiteId OR SiteId = 0) AND CategoryId = @CategoryId";
constexpr std::string_view kWordOrder = "OriginalId";
constexpr std::string_view kWordsOfCategory = "CategoryId = @CategoryId";
constexpr std::string_view kWordKey = "word";
constexpr std::string_view kCategoryKey = "category";
constexpr std::string_view kListKey = "list";  // the category the grid shows; absent: bound to nothing
constexpr std::string_view kPageKey = "page";
constexpr std::string_view kFileField = "fuVocabulary";

constexpr std::string_view kAddHeading = "Add a word";
constexpr std::string_view kEditHeading = "Edit the word";
constexpr std::string_view kAddCategoryCaption = "Add the category";
constexpr std::string_view kSaveCategoryCaption = "Save the new name";
constexpr std::string_view kNoWordText = "Enter the word.";
constexpr std::string_view kNoCategoryText = "Choose a category (add one first when there is none).";
constexpr std::string_view kWordAddedText = "The word was added.";
constexpr std::string_view kWordSavedText = "The word was saved.";
constexpr std::string_view kWordDeletedText = "The word was deleted.";
constexpr std::string_view kNoCategoryNameText = "Enter the category's name.";
constexpr std::string_view kCategoryAddedText = "The category was added.";
constexpr std::string_view kCategoryRenamedText = "The category was renamed.";
constexpr std::string_view kCategoryDeletedText = "The category and all its words, of every site, were deleted.";
constexpr std::string_view kCategoryWordsDeletedText = "Every word of the category, of every site, was deleted.";
constexpr std::string_view kEmptyFileText = "Choose a word file that is not empty.";
constexpr std::string_view kNoEncodingText = "Enter the word file's encoding (for example utf-8 or gb2312).";
constexpr std::string_view kUnknownEncodingText =
    "The encoding is not known: use a name such as utf-8, gb2312, gbk, big5, utf-16le or utf-32le.";
constexpr std::string_view kUploadedText = "Words stored from the file: ";

class TitleVocabularyPage : public FramedPage {
 public:
  explicit TitleVocabularyPage(Services& services) : FramedPage(services, std::string(Routes::TitleVocabulary)) {}
  std::string TemplateName() const override { return "title_vocabulary"; }

  void Load(PageContext& page, bool isPostBack) override {
    page.View().Set("laErrorInfo", "");
    page.View().Set("laSuccessInfo", "");
    if (!isPostBack) {
      ClearForm(page);
      page.View().SetText("tbEncoding", "utf-8");
      BindCategories(page);
    }
  }

 protected:
  EventMap PageEvents() override {
    return {
        {"lbEdit_Click", [this](PageContext& page, const std::string& argument) { EditWord(page, argument); }},
        {"lbDelete_Click", [this](PageContext& page, const std::string& argument) { DeleteWord(page, argument); }},
        {"lbSubmit_Click", [this](PageContext& page, const std::string&) { SubmitWord(page); }},
        {"lbCancel_Click", [this](PageContext& page, const std::string&) { ClearForm(page); }},
        {"lbAddCategory_Click", [this](PageContext& page, const std::string&) { AddCategory(page); }},
        {"lbEditCategory_Click", [this](PageContext& page, const std::string&) { EditCategory(page); }},
        {"lbDeleteCategory_Click", [this](PageContext& page, const std::string&) { DeleteCategory(page); }},
        {"lbUploadVocabulary_Click", [this](PageContext& page, const std::string&) { Upload(page); }},
        {"gvOriginal_PageIndexChanging",
         [this](PageContext& page, const std::string& argument) {
           Hold(page, kPageKey, std::max(0, ArgumentId(argument)));
           if (HeldInt(page, kListKey)) BindVocabulary(page, false);
         }},
        {"lbSelectCategory_Click",
         [this](PageContext& page, const std::string&) {
           if (!page.View().Choice("ddlCategorySelect").empty()) BindVocabulary(page);
         }},
        {"lbDeleteCategoryOriginal_Click", [this](PageContext& page, const std::string&) { DeleteCategoryWords(page); }},
    };
  }

  void PreRenderPage(PageContext& page) override {
    ViewModel& view = page.View();
    view.Set("title", "Title vocabulary");
    view.Set("formEnctype", "multipart/form-data");
    std::vector<Platform::Web::ChoiceEntry> entries;
    for (const auto& category : Categories()) {
      entries.push_back({std::to_string(category.CategoryId), Value(category.CategoryName), true});
    }
    for (const char* list : {"ddlCategory", "ddlCategorySelect"}) {
      if (view.Choice(list).empty() && !entries.empty()) view.SetChoice(list, entries.front().Value);
      view.SetEntries(list, entries);
    }
    view.Set("laTitle", std::string(HeldInt(page, kWordKey) ? kEditHeading : kAddHeading));
    view.Set("lbAddCategory", std::string(HeldInt(page, kCategoryKey) ? kSaveCategoryCaption : kAddCategoryCaption));
    Json rows = Json::array();
    int count = 0;
    const int pageIndex = HeldInt(page, kPageKey).value_or(0);
    const auto list = HeldInt(page, kListKey);
    if (list) {
      auto parameters = IntParameters({{"SiteId", SiteId()}, {"CategoryId", *list}});
      count = Bll::TitleOriginal{}.GetRecordCount(kCategoryWords, parameters);
      const auto table = Bll::TitleOriginal{}.GetListByPage(kCategoryWords, kWordOrder, pageIndex * kGridPageSize + 1,
                                                            (pageIndex + 1) * kGridPageSize, parameters);
      const auto held = HeldInt(page, kWordKey);
      for (const auto& word : Bll::TitleOriginal{}.DataTableToList(table.Tables.at(0))) {
        rows.push_back(Json{{"id", word.OriginalId},
                            {"vocabulary", Value(word.Vocabulary)},
                            {"shared", word.SiteId == 0},
                            {"isDefault", word.IsDefault},
                            {"held", held == word.OriginalId}});
      }
    }
    view.Set("bound", list.has_value());
    view.Set("rows", rows);
    view.Set("empty", rows.empty());
    view.Set("pager", Pager(pageIndex, count, "gvOriginal_PageIndexChanging"));
  }

 private:
  DataAccess::Utility::ParameterArray SiteParameter() const { return IntParameters({{"SiteId", SiteId()}}); }

  std::vector<Model::TitleCategory> Categories() const {
    auto parameters = SiteParameter();
    return Bll::TitleCategory{}.GetModelList(std::string(kTitleOriginalCategoryCondition) + " ORDER BY CategoryId",
                                             parameters);
  }
  // A category the page lists.
  std::optional<Model::TitleCategory> ListedCategory(int id) const {
    auto parameters = IntParameters({{"SiteId", SiteId()}, {"CategoryId", id}});
    auto found = Bll::TitleCategory{}.GetModelList(
        std::string(kTitleOriginalCategoryCondition) + " AND CategoryId = @CategoryId", parameters);
    if (found.empty()) return std::nullopt;
    return found.front();
  }
  // A word the page lists: the site's own or a shared one.
  std::optional<Model::TitleOriginal> ListedWord(int id) const {
    auto word = Bll::TitleOriginal{}.GetModel(id);
    if (!word || (word->SiteId != SiteId() && word->SiteId != 0)) return std::nullopt;
    return word;
  }
  // The selected entry of `list` as a category the page lists.
  std::optional<Model::TitleCategory> SelectedCategory(PageContext& page, std::string_view list) const {
    const auto id = ParseInt32(page.View().Choice(list));
    if (!id) return std::nullopt;
    return ListedCategory(*id);
  }

  void SiteClear(PageContext& page) { Business::Utilities::CommonHelper::ClearWebCache(page.Request()); }

  void BindCategories(PageContext& page) {
    const auto categories = Categories();
    const std::string first = categories.empty() ? "" : std::to_string(categories.front().CategoryId);
    page.View().SetChoice("ddlCategory", first);
    page.View().SetChoice("ddlCategorySelect", first);
  }

  void BindVocabulary(PageContext& page, bool firstPage = true) {
    const auto category = SelectedCategory(page, "ddlCategorySelect");
    if (!category) return Hold(page, kListKey, std::nullopt);
    Hold(page, kListKey, category->CategoryId);
    if (firstPage) Hold(page, kPageKey, 0);
  }

  void ClearForm(PageContext& page) {
    ViewModel& view = page.View();
    view.SetText("tbVocabulary", "");
    view.SetText("tbCatagory", "");
    const auto categories = Categories();
    view.SetChoice("ddlCategory", categories.empty() ? "" : std::to_string(categories.front().CategoryId));
    view.SetChecked("cbIsDefault", false);
    Hold(page, kListKey, std::nullopt);
    Hold(page, kWordKey, std::nullopt);
    Hold(page, kCategoryKey, std::nullopt);
  }

  void SubmitWord(PageContext& page) {
    ViewModel& view = page.View();
    if (view.Text("tbVocabulary").empty()) return view.Set("laErrorInfo", std::string(kNoWordText));
    const auto category = SelectedCategory(page, "ddlCategory");
    if (!category) return view.Set("laErrorInfo", std::string(kNoCategoryText));
    const auto held = HeldInt(page, kWordKey);
    Model::TitleOriginal word;
    if (held) {
      const auto stored = ListedWord(*held);
      if (!stored) return Hold(page, kWordKey, std::nullopt);  // not the site's: nothing is stored
      word = *stored;
      word.UpdatedOn = DateTime::Now();
    }
    word.Vocabulary = view.Text("tbVocabulary");
    word.CategoryId = category->CategoryId;
    word.IsDefault = view.Checked("cbIsDefault");
    // A shared word keeps its SiteId (0 for a new one).
    if (!word.IsDefault) word.SiteId = static_cast<int>(SiteId());
    if (held) {
      Bll::TitleOriginal{}.Update(word);
      view.Set("laSuccessInfo", std::string(kWordSavedText));
    } else {
      Bll::TitleOriginal{}.Add(word);
      view.Set("laSuccessInfo", std::string(kWordAddedText));
    }
    SiteClear(page);
    ClearForm(page);
    BindVocabulary(page, false);
  }

  void EditWord(PageContext& page, const std::string& argument) {
    const auto word = ListedWord(ArgumentId(argument));
    if (!word) return Hold(page, kWordKey, std::nullopt);
    ViewModel& view = page.View();
    Hold(page, kWordKey, word->OriginalId);
    view.SetText("tbVocabulary", Value(word->Vocabulary));
    view.SetChoice("ddlCategory", std::to_string(word->CategoryId));
    view.SetChecked("cbIsDefault", word->IsDefault);
  }

  void DeleteWord(PageContext& page, const std::string& argument) {
    const int id = ArgumentId(argument);
    if (!ListedWord(id)) return;
    Bll::TitleOriginal{}.Delete(id);
    page.View().Set("laSuccessInfo", std::string(kWordDeletedText));
    if (HeldInt(page, kWordKey) == id) ClearForm(page);
    SiteClear(page);
    BindVocabulary(page, false);
  }

  void AddCategory(PageContext& page) {
    ViewModel& view = page.View();
    const std::string name = view.Text("tbCatagory");
    if (name.empty()) return view.Set("laErrorInfo", std::string(kNoCategoryNameText));
    if (const auto held = HeldInt(page, kCategoryKey)) {
      auto category = ListedCategory(*held);
      if (!category) {
        Hold(page, kCategoryKey, std::nullopt);  // not the site's: nothing is stored
        return;
      }
      category->CategoryName = name;
      category->UpdatedOn = DateTime::Now();
      Bll::TitleCategory{}.Update(*category);
      view.Set("laSuccessInfo", std::string(kCategoryRenamedText));
    } else {
      Model::TitleCategory category;
      category.CategoryName = name;
      category.CreatedOn = DateTime::Now();
      category.IsDefault = true;
      category.SiteId = 0;
      Bll::TitleCategory{}.Add(category);
      view.Set("laSuccessInfo", std::string(kCategoryAddedText));
    }
    Hold(page, kCategoryKey, std::nullopt);
    view.SetText("tbCatagory", "");
    BindCategories(page);
  }

  void EditCategory(PageContext& page) {
    const auto category = SelectedCategory(page, "ddlCategory");
    if (!category) return;
    page.View().SetText("tbCatagory", Value(category->CategoryName));
    Hold(page, kCategoryKey, category->CategoryId);
  }

  void DeleteCategory(PageContext& page) {
    const auto category = SelectedCategory(page, "ddlCategory");
    if (!category) return page.View().Set("laErrorInfo", std::string(kNoCategoryText));
    Bll::TitleCategory{}.Delete(category->CategoryId);
    auto parameters = IntParameters({{"CategoryId", category->CategoryId}});
    Bll::TitleOriginal{}.DeleteModels(kWordsOfCategory, parameters);
    page.View().Set("laSuccessInfo", std::string(kCategoryDeletedText));
    ClearForm(page);
    BindCategories(page);
  }

  void DeleteCategoryWords(PageContext& page) {
    const auto category = SelectedCategory(page, "ddlCategorySelect");
    if (!category) return;
    auto parameters = IntParameters({{"CategoryId", category->CategoryId}});
    Bll::TitleOriginal{}.DeleteModels(kWordsOfCategory, parameters);
    page.View().Set("laSuccessInfo", std::string(kCategoryWordsDeletedText));
    ClearForm(page);
  }

  void Upload(PageContext& page) {
    ViewModel& view = page.View();
    const auto category = SelectedCategory(page, "ddlCategory");
    if (!category) return view.Set("laErrorInfo", std::string(kNoCategoryText));
    const Platform::Web::PostedFile* file = nullptr;
    for (const auto& posted : page.Request().Files()) {
      if (posted.FieldName == kFileField) file = &posted;
    }
    if (file == nullptr || file->Content.empty()) return view.Set("laErrorInfo", std::string(kEmptyFileText));
    const std::string encodingName = view.Text("tbEncoding");
    if (encodingName.empty()) return view.Set("laErrorInfo", std::string(kNoEncodingText));
    // The name must be known even when a byte-order mark decides.
    const auto encoding = Platform::Text::Encoding::Find(encodingName);
    if (!encoding) return view.Set("laErrorInfo", std::string(kUnknownEncodingText));

    auto table = Bll::TitleOriginal{}.GetDataTableSchema();
    const std::string text = Platform::Text::DecodeWithBom(file->Content, *encoding).Text;
    const bool shared = view.Checked("cbIsDefault");
    const std::string createdOn = DateTime::Now().ToString();
    for (const std::string& line : WordFileLines(text)) {
      auto row = table.NewRow();
      row.Set("SiteId", shared ? std::int64_t{0} : SiteId());
      row.Set("CategoryId", std::int64_t{category->CategoryId});
      row.Set("Vocabulary", line);
      row.Set("IsDefault", std::int64_t{shared ? 1 : 0});
      row.Set("CreatedOn", createdOn);
      table.AddRow(std::move(row));
    }
    Bll::TitleOriginal{}.AddList(table);
    view.Set("laSuccessInfo", std::string(kUploadedText) + std::to_string(table.RowCount()));
  }
};

}  // namespace

void ServeTitleVocabulary(Services& services, RequestContext& request, Platform::Web::Response& response) {
  TitleVocabularyPage page(services);
  RunPage(services, page, request, response);
}

}  // namespace Quon::Plenthor::Web::Management
