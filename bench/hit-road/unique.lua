-- wrk script: every request asks for the page path with a query never used
-- before (the run's nonce, the thread and a counter), so every request of
-- the mirror misses its page cache.
local counter = 0
local threads = 0
local nonce = os.getenv("HIT_ROAD_NONCE") or tostring(os.time())
local path = os.getenv("HIT_ROAD_PATH") or "/miss.html"

function setup(thread)
  threads = threads + 1
  thread:set("id", threads)
end

function request()
  counter = counter + 1
  return wrk.format("GET", path .. "?q=" .. nonce .. "_" .. tostring(id or 0) .. "_" .. counter)
end
