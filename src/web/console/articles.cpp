// The article pages: one article (fields, body, thumbnail), the article
// list of a category, and the shared article categories and templates.
#include <stdexcept>

#include "content_pages.hpp"
#include "quon/data/business/tables.hpp"
#include "quon/web/runtime/article_pages.hpp"
#include "quon/web/runtime/article_template_type.hpp"
#include "quon/web/runtime/common_helper.hpp"
#include "quon/web/runtime/configurations.hpp"
#include "quon/web/runtime/runtime.hpp"

namespace Quon::Plenthor::Web::Management {
namespace {

namespace Bll = DataAccess::Business;
namespace Model = DataAccess::Model;
using Business::ArticlePages;
using Model::DateTime;

constexpr std::string_view kAllCategories = "1 = 1 ORDER BY Id";
constexpr std::string_view kAllTemplates = "1 = 1 ORDER BY Id";
constexpr std::string_view kAllArticles = "1 = 1 ORDER BY Id";
constexpr std::string_view kContentTemplates = "TemplateType = @TemplateType ORDER BY Id";
constexpr std::string_view kArticleContents = "ArticleId = @ArticleId ORDER BY Id";
constexpr std::string_view kArticleContentKeys = "SELECT Id FROM ArticleContent WHERE ArticleId = @ArticleId";
constexpr std::string_view kCategoryArticles = "CategoryId = @CategoryId";

constexpr std::string_view kBadIdText = "The article address is not valid: the id must be a whole number.";
constexpr std::string_view kNotFoundText = "The article does not exist.";
constexpr std::string_view kNoTitleText = "Enter a title.";
constexpr std::string_view kNoContentText = "Enter the article's text.";
constexpr std::string_view kBadOrderText = "The order value must be a whole number.";
constexpr std::string_view kBadPictureText =
    "The thumbnail must be a picture: a file name ending in .jpg, .jpeg, .gif, .png, .bmp, .webp or another picture "
    "type (SVG drawings are not taken).";
constexpr std::string_view kArticleAddedText = "The article was added.";
constexpr std::string_view kArticleSavedText = "The article was saved.";
constexpr std::string_view kArticleDeletedText = "The article was deleted.";
constexpr std::string_view kArticleIdParameter = "id";
constexpr std::string_view kThumbnailField = "fileThumbnail";

// Removes the kept article pages of `articleId` under `templateId`: the page
// and its owner entry.
void RemoveArticlePage(Services& services, int articleId, int templateId) {
  const std::string key = ArticlePages::PageKey(articleId, templateId);
  services.Runtime.Memcache().Remove(key);
  services.Runtime.Memcache().Remove(key + std::string(ArticlePages::OwnerKeySuffix));
}

std::vector<Platform::Web::ChoiceEntry> CategoryEntries() {
  std::vector<Platform::Web::ChoiceEntry> entries;
  for (const auto& category : Bll::ArticleCategory{}.GetModelList(kAllCategories)) {
    entries.push_back({std::to_string(category.Id), Value(category.Name), true});
  }
  return entries;
}

// ---- Article

class ArticlePage : public FramedPage {
 public:
  explicit ArticlePage(Services& services) : FramedPage(services, std::string(Routes::Article)) {}
  std::string TemplateName() const override { return "article"; }

  void Load(PageContext& page, bool isPostBack) override {
    ViewModel& view = page.View();
    view.Set("laErrorInfo", "");
    view.Set("laSuccessInfo", "");
    if (!isPostBack) ClearForm(page);
    const auto text = page.Request().Query(kArticleIdParameter);
    if (text && !IsBlank(*text)) {
      const auto id = ParseInt32(*text);
      if (!id) {
        view.Set("laErrorInfo", std::string(kBadIdText));
      } else if (!isPostBack) {
        LoadArticle(page, *id);
      } else {
        currentArticle_ = Bll::Article{}.GetModel(*id);
      }
    }
    if (!isPostBack) view.SetChoice("ddlCategory", currentArticle_ ? std::to_string(currentArticle_->CategoryId) : "");
  }

 protected:
  EventMap PageEvents() override {
    return {{"lbSubmit_Click", [this](PageContext& page, const std::string&) { Submit(page); }},
            {"lbCancel_Click", [](PageContext& page, const std::string&) { ReturnToList(page); }}};
  }

  void PreRenderPage(PageContext& page) override {
    ViewModel& view = page.View();
    auto entries = CategoryEntries();
    if (view.Choice("ddlCategory").empty() && !entries.empty()) view.SetChoice("ddlCategory", entries.front().Value);
    view.SetEntries("ddlCategory", std::move(entries));
    const bool editing = currentArticle_.has_value();
    view.Set("title", editing ? "Edit an article" : "Add an article");
    view.Set("laTitle", editing ? "Edit an article" : "Add an article");
    view.Set("formEnctype", "multipart/form-data");
    view.Set("listHref", std::string(Routes::ArticleList));
    const std::string thumbnail = currentArticle_ && currentArticle_->HasThumbnails ? Value(currentArticle_->Thumbnails) : "";
    view.Set("imgThumbnail", thumbnail);
  }

 private:
  static void ReturnToList(PageContext& page) { page.Redirect(std::string(Routes::ArticleList)); }

  void ClearForm(PageContext& page) {
    ViewModel& view = page.View();
    for (const char* box : {"tbOrderValue", "tbTitle", "tbShortTitle", "tbTag", "tbSource", "tbSourceUrl", "tbAuthor",
                            "tbDescription", "tbContent"}) {
      view.SetText(box, "");
    }
    view.SetChecked("cbIsEnable", true);
    view.SetChecked("cbIsShareAllSite", false);
  }

  void LoadArticle(PageContext& page, int id) {
    ViewModel& view = page.View();
    currentArticle_ = Bll::Article{}.GetModel(id);
    if (!currentArticle_) {
      view.Set("laErrorInfo", std::string(kNotFoundText));
      return;
    }
    auto parameters = IntParameters({{"ArticleId", id}});
    const auto contents = Bll::ArticleContent{}.GetModelList(kArticleContents, parameters);
    if (!contents.empty()) currentContent_ = contents.front();
    const Model::Article& article = *currentArticle_;
    view.SetText("tbOrderValue", std::to_string(article.OrderValue));
    view.SetText("tbTitle", Value(article.Title));
    view.SetText("tbShortTitle", Value(article.ShortTitle));
    view.SetText("tbTag", Value(article.Tag));
    view.SetText("tbSource", Value(article.Source));
    view.SetText("tbSourceUrl", Value(article.SourceUrl));
    view.SetText("tbAuthor", Value(article.Author));
    view.SetChecked("cbIsEnable", article.IsEnable);
    view.SetText("tbDescription", Value(article.Description));
    view.SetChecked("cbIsShareAllSite", article.SiteId == 0);
    view.SetText("tbContent", currentContent_ ? Value(currentContent_->ContentValue) : "");
  }

  const Platform::Web::PostedFile* PostedThumbnail(PageContext& page) const {
    for (const auto& file : page.Request().Files()) {
      if (file.FieldName == kThumbnailField && !file.Content.empty()) return &file;
    }
    return nullptr;
  }

  void Submit(PageContext& page) {
    ViewModel& view = page.View();
    auto fail = [&](std::string_view message) { view.Set("laErrorInfo", std::string(message)); };
    const std::string orderText = view.Text("tbOrderValue");
    const Platform::Web::PostedFile* thumbnail = PostedThumbnail(page);
    std::optional<std::string> extension;
    if (view.Text("tbTitle").empty()) return fail(kNoTitleText);
    if (view.Text("tbContent").empty()) return fail(kNoContentText);
    if (!orderText.empty() && !ParseInt32(orderText)) return fail(kBadOrderText);
    if (thumbnail) {
      extension = ThumbnailExtension(thumbnail->FileName);
      if (!extension) return fail(kBadPictureText);
    }

    Model::Article article;
    const bool editing = currentArticle_.has_value();
    if (editing) {
      const auto stored = Bll::Article{}.GetModel(currentArticle_->Id);
      if (!stored) throw std::runtime_error("the article being edited is gone");
      article = *stored;
      article.UpdatedOn = DateTime::Now();
    }
    const auto categoryId = ParseInt32(view.Choice("ddlCategory"));
    const auto category = categoryId ? Bll::ArticleCategory{}.GetModel(*categoryId) : std::nullopt;
    if (!category) throw std::runtime_error("no article category can be selected");
    // An empty order value passes the checks and is stored as 0.
    article.OrderValue = orderText.empty() ? 0 : *ParseInt32(orderText);
    article.Title = view.Text("tbTitle");
    article.ShortTitle = view.Text("tbShortTitle");
    article.Tag = view.Text("tbTag");
    article.Source = view.Text("tbSource");
    article.SourceUrl = view.Text("tbSourceUrl");
    article.Author = view.Text("tbAuthor");
    article.Description = view.Text("tbDescription");
    article.IsEnable = view.Checked("cbIsEnable");
    article.CategoryId = category->Id;
    article.CategoryName = Value(category->Name);
    article.SiteId = view.Checked("cbIsShareAllSite") ? 0 : static_cast<int>(SiteId());
    if (thumbnail) {
      article.Thumbnails = SaveThumbnail(thumbnail->Content, *extension, LocalTime::Now());
      article.HasThumbnails = true;
    }
    if (!editing) {
      article.CreatedOn = DateTime::Now();
      article.UserId = User().UserId;
      article.UserName = User().UserName;
      const int id = Bll::Article{}.Add(article);
      Model::ArticleContent content;
      content.ArticleId = id;
      content.UserId = User().UserId;
      content.ContentValue = view.Text("tbContent");
      Bll::ArticleContent{}.Add(content);
      view.Set("laSuccessInfo", std::string(kArticleAddedText));
    } else {
      article.UpdatedOn = DateTime::Now();
      Bll::Article{}.Update(article);
      auto parameters = IntParameters({{"ArticleId", article.Id}});
      auto contents = Bll::ArticleContent{}.GetModelList(kArticleContents, parameters);
      if (!contents.empty()) {
        Model::ArticleContent& content = contents.front();
        content.ContentValue = view.Text("tbContent");
        content.UpdatedOn = DateTime::Now();
        Bll::ArticleContent{}.Update(content);
      }
      // Every template's kept page of the article, list templates too.
      for (const auto& articleTemplate : Bll::ArticleTemplate{}.GetModelList(kAllTemplates)) {
        RemoveArticlePage(services_, article.Id, articleTemplate.Id);
      }
      view.Set("laSuccessInfo", std::string(kArticleSavedText));
    }
    ReturnToList(page);
  }

  std::optional<Model::Article> currentArticle_;
  std::optional<Model::ArticleContent> currentContent_;
};

// ---- ArticleList

class ArticleListPage : public FramedPage {
 public:
  explicit ArticleListPage(Services& services) : FramedPage(services, std::string(Routes::ArticleList)) {}
  std::string TemplateName() const override { return "article_list"; }

  void Load(PageContext& page, bool isPostBack) override {
    page.View().Set("laSuccessInfo", "");
    if (!isPostBack) {
      BindCategories(page);
      BindList(page);
    }
  }

 protected:
  EventMap PageEvents() override {
    return {{"ddlCategory_SelectedIndexChanged", [this](PageContext& page, const std::string&) { BindList(page); }},
            {"gvList_PageIndexChanging",
             [this](PageContext& page, const std::string& argument) {
               Hold(page, "page", std::max(0, ArgumentId(argument)));
               BindList(page, false);
             }},
            {"lbDelete_Click", [this](PageContext& page, const std::string& argument) { Delete(page, argument); }}};
  }

  void PreRenderPage(PageContext& page) override {
    ViewModel& view = page.View();
    view.Set("title", "Articles");
    view.SetEntries("ddlCategory", CategoryEntries());
    view.Set("addHref", std::string(Routes::Article));
    Json rows = Json::array();
    int count = 0;
    const auto category = HeldInt(page, "category");
    const int pageIndex = HeldInt(page, "page").value_or(0);
    if (category) {
      auto parameters = IntParameters({{"CategoryId", *category}});
      count = Bll::Article{}.GetRecordCount(kCategoryArticles, parameters);
      const auto table = Bll::Article{}.GetListByPage(kCategoryArticles, "Id", pageIndex * kGridPageSize + 1,
                                                      (pageIndex + 1) * kGridPageSize, parameters);
      auto templateParameters = IntParameters({{"TemplateType", int(Business::Entities::ArticleTemplateType::Content)}});
      const auto templates = Bll::ArticleTemplate{}.GetModelList(kContentTemplates, templateParameters);
      for (const auto& article : Bll::Article{}.DataTableToList(table.Tables.at(0))) {
        rows.push_back(Json{{"id", article.Id},
                            {"title", Value(article.Title)},
                            {"editHref", std::string(Routes::Article) + "?" + std::string(kArticleIdParameter) + "=" +
                                             std::to_string(article.Id)},
                            {"link", templates.empty() ? std::string()
                                                       : ArticlePages::ArticleLink(article.Id, templates.front().Id)},
                            {"siteId", article.SiteId},
                            {"shared", article.SiteId == 0},
                            {"enabled", article.IsEnable},
                            {"createdOn", article.CreatedOn.ToString()}});
      }
    }
    view.Set("rows", rows);
    view.Set("empty", rows.empty());
    view.Set("pager", Pager(pageIndex, count, "gvList_PageIndexChanging"));
  }

 private:
  void BindCategories(PageContext& page) {
    const auto entries = CategoryEntries();
    page.View().SetChoice("ddlCategory", entries.empty() ? "" : entries.front().Value);
  }

  // The grid shows the selected category's articles, of every site.
  void BindList(PageContext& page, bool firstPage = true) {
    const std::string selected = page.View().Choice("ddlCategory");
    if (selected.empty()) return;
    const auto id = ParseInt32(selected);
    if (!id) return;
    Hold(page, "category", *id);
    if (firstPage) Hold(page, "page", 0);
  }

  void Delete(PageContext& page, const std::string& argument) {
    const int id = ArgumentId(argument);
    // Any article may be deleted from any site's console; its kept pages
    // expire by their lifetime.
    Bll::Article{}.Delete(id);
    auto parameters = IntParameters({{"ArticleId", id}});
    Bll::ArticleContent{}.DeleteList(kArticleContentKeys, parameters);
    page.View().Set("laSuccessInfo", std::string(kArticleDeletedText));
    BindList(page, false);
  }
};

// ---- ArticleCategory and ArticleTemplate (family A)

template <class R>
class SharedListPage : public FramedPage {
 public:
  SharedListPage(Services& services, std::string route) : FramedPage(services, std::move(route)) {}

  void Load(PageContext& page, bool isPostBack) override {
    page.View().Set("laErrorInfo", "");
    page.View().Set("laSuccessInfo", "");
    if (!isPostBack) Empty(page);
  }

 protected:
  EventMap PageEvents() override {
    return {{"lbSubmit_Click", [this](PageContext& page, const std::string&) { Submit(page); }},
            {"lbCancel_Click", [this](PageContext& page, const std::string&) { ClearForm(page); }},
            {"lbEdit_Click", [this](PageContext& page, const std::string& argument) { Edit(page, argument); }},
            {"lbDelete_Click", [this](PageContext& page, const std::string& argument) { Delete(page, argument); }}};
  }

  void PreRenderPage(PageContext& page) override {
    const bool editing = HeldInt(page, "id").has_value();
    page.View().Set("laTitle", editing ? EditHeading() : AddHeading());
    Json rows = Json::array();
    for (const R& record : DataAccess::Business::Bll<R>{}.GetModelList(kAllRows)) rows.push_back(Row(record));
    page.View().Set("empty", rows.empty());
    page.View().Set("rows", std::move(rows));
    PreRenderForm(page);
  }

  virtual std::string AddHeading() const = 0;
  virtual std::string EditHeading() const = 0;
  virtual std::string AddedText() const = 0;
  virtual std::string SavedText() const = 0;
  virtual std::string DeletedText() const = 0;
  virtual Json Row(const R& record) const = 0;
  virtual void PreRenderForm(PageContext&) {}
  // The form emptied (boxes, choices); no heading, id or cache.
  virtual void Empty(PageContext& page) = 0;
  virtual void Fill(PageContext& page, const R& record) = 0;
  // The first failing check's message, or "".
  virtual std::string Check(PageContext& page) = 0;
  virtual void Read(PageContext& page, R& record) = 0;
  virtual void AfterUpdate(const R&) {}
  virtual void ClearForm(PageContext& page) {
    Empty(page);
    Hold(page, "id", std::nullopt);
  }

 private:
  static constexpr std::string_view kAllRows = "1 = 1 ORDER BY Id";

  // The page lists every row: an id names one of them when the row exists.
  std::optional<R> Listed(int id) const { return DataAccess::Business::Bll<R>{}.GetModel(id); }

  void Edit(PageContext& page, const std::string& argument) {
    const auto record = Listed(ArgumentId(argument));
    if (!record) return Hold(page, "id", std::nullopt);
    Fill(page, *record);
    Hold(page, "id", record->Id);
  }

  void Delete(PageContext& page, const std::string& argument) {
    const int id = ArgumentId(argument);
    if (!Listed(id)) return Hold(page, "id", std::nullopt);
    DataAccess::Business::Bll<R>{}.Delete(id);
    page.View().Set("laSuccessInfo", DeletedText());
    if (HeldInt(page, "id") == id) ClearForm(page);
  }

  void Submit(PageContext& page) {
    if (const std::string message = Check(page); !message.empty()) return page.View().Set("laErrorInfo", message);
    const auto held = HeldInt(page, "id");
    R record{};
    if (held) {
      const auto stored = Listed(*held);
      if (!stored) return Hold(page, "id", std::nullopt);  // gone: nothing is stored
      record = *stored;
    } else {
      record.IsEnable = true;
      record.SiteId = 0;
    }
    Read(page, record);
    record.CreatedOn = DateTime::Now();  // on every save
    if (held) {
      DataAccess::Business::Bll<R>{}.Update(record);
      AfterUpdate(record);
      page.View().Set("laSuccessInfo", SavedText());
    } else {
      DataAccess::Business::Bll<R>{}.Add(record);
      page.View().Set("laSuccessInfo", AddedText());
    }
    ClearForm(page);
  }
};

class ArticleCategoryPage : public SharedListPage<Model::ArticleCategory> {
 public:
  explicit ArticleCategoryPage(Services& services) : SharedListPage(services, std::string(Routes::ArticleCategories)) {}
  std::string TemplateName() const override { return "article_category"; }

 protected:
  std::string AddHeading() const override { return "Add an article category"; }
  std::string EditHeading() const override { return "Edit the article category"; }
  std::string AddedText() const override { return "The category was added."; }
  std::string SavedText() const override { return "The category was saved."; }
  std::string DeletedText() const override { return "The category was deleted; its articles keep its name."; }
  Json Row(const Model::ArticleCategory& record) const override {
    return Json{{"id", record.Id}, {"name", Value(record.Name)}, {"createdOn", record.CreatedOn.ToString()}};
  }
  void PreRenderForm(PageContext& page) override { page.View().Set("title", "Article categories"); }
  void Empty(PageContext& page) override { page.View().SetText("tbName", ""); }
  void Fill(PageContext& page, const Model::ArticleCategory& record) override {
    page.View().SetText("tbName", Value(record.Name));
  }
  std::string Check(PageContext& page) override { return page.View().Text("tbName").empty() ? "Enter a name." : ""; }
  void Read(PageContext& page, Model::ArticleCategory& record) override { record.Name = page.View().Text("tbName"); }
  // Every clear of the form (after a save, on cancel, when the category in
  // the form is deleted) empties the whole web cache.
  void ClearForm(PageContext& page) override {
    SharedListPage::ClearForm(page);
    Business::Utilities::CommonHelper::ClearWebCache(page.Request(), false);
  }
};

class ArticleTemplatePage : public SharedListPage<Model::ArticleTemplate> {
 public:
  explicit ArticleTemplatePage(Services& services) : SharedListPage(services, std::string(Routes::ArticleTemplates)) {}
  std::string TemplateName() const override { return "article_template"; }

 protected:
  std::string AddHeading() const override { return "Add an article template"; }
  std::string EditHeading() const override { return "Edit the article template"; }
  std::string AddedText() const override { return "The template was added."; }
  std::string SavedText() const override { return "The template was saved; its article pages are built again."; }
  std::string DeletedText() const override { return "The template was deleted."; }
  Json Row(const Model::ArticleTemplate& record) const override {
    const bool content = record.TemplateType == int(Business::Entities::ArticleTemplateType::Content);
    return Json{{"id", record.Id},
                {"name", Value(record.Name)},
                {"type", content ? "Content" : "List"},
                {"createdOn", record.CreatedOn.ToString()}};
  }
  void PreRenderForm(PageContext& page) override {
    page.View().Set("title", "Article templates");
    page.View().SetEntries("ddlTemplateType", {{"0", "List", true}, {"1", "Content", true}});
  }
  void Empty(PageContext& page) override {
    page.View().SetText("tbName", "");
    page.View().SetText("tbTemplate", "");
    page.View().SetChoice("ddlTemplateType", "0");
  }
  void Fill(PageContext& page, const Model::ArticleTemplate& record) override {
    page.View().SetText("tbName", Value(record.Name));
    page.View().SetText("tbTemplate", Value(record.Template));
    page.View().SetChoice("ddlTemplateType", std::to_string(record.TemplateType));
  }
  std::string Check(PageContext& page) override {
    if (page.View().Text("tbName").empty()) return "Enter a name.";
    if (page.View().Text("tbTemplate").empty()) return "Enter the template.";
    return "";
  }
  void Read(PageContext& page, Model::ArticleTemplate& record) override {
    record.Name = page.View().Text("tbName");
    record.TemplateType = page.View().Choice("ddlTemplateType") == "1" ? 1 : 0;
    record.Template = page.View().Text("tbTemplate");
  }
  // The changed template's kept page of every article.
  void AfterUpdate(const Model::ArticleTemplate& record) override {
    for (const auto& article : Bll::Article{}.GetModelList(kAllArticles)) RemoveArticlePage(services_, article.Id, record.Id);
  }
};

}  // namespace

void ServeArticle(Services& services, RequestContext& request, Platform::Web::Response& response) {
  ArticlePage page(services);
  RunPage(services, page, request, response);
}

void ServeArticleList(Services& services, RequestContext& request, Platform::Web::Response& response) {
  ArticleListPage page(services);
  RunPage(services, page, request, response);
}

void ServeArticleCategories(Services& services, RequestContext& request, Platform::Web::Response& response) {
  ArticleCategoryPage page(services);
  RunPage(services, page, request, response);
}

void ServeArticleTemplates(Services& services, RequestContext& request, Platform::Web::Response& response) {
  ArticleTemplatePage page(services);
  RunPage(services, page, request, response);
}

}  // namespace Quon::Plenthor::Web::Management
