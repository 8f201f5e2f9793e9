-- wrk script of the verification pass: every answer's status and bytes are
-- compared with the expected body (HIT_ROAD_EXPECTED, a file); done() prints
-- "verified N answers, M wrong" and wrk's exit shows nothing else.
local expected
checked = 0
wrong = 0
local threads = {}

function setup(thread)
  table.insert(threads, thread)
end

function init(args)
  local f = assert(io.open(os.getenv("HIT_ROAD_EXPECTED"), "rb"))
  expected = f:read("*a")
  f:close()
end

function response(status, headers, body)
  checked = checked + 1
  if status ~= 200 or body ~= expected then wrong = wrong + 1 end
end

function done(summary, latency, requests)
  local total, bad = 0, 0
  for _, thread in ipairs(threads) do
    total = total + thread:get("checked")
    bad = bad + thread:get("wrong")
  end
  io.write(string.format("verified %d answers, %d wrong\n", total, bad))
end
