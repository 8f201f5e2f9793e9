// 新闻网站脚本
(function () {
  var base = "http://www.target.test/api/";
  function load(path) { return base + path + "?t=" + (1 < 2 ? "1" : "0"); }
  window.loadNews = function () { return load("news.json"); };
})();
