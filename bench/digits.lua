-- Appends the decimal digits of 1 to n, as bytes, to a buffer. Prints the
-- bytes written and the CPU seconds of the work.
local n = tonumber(arg[1]) or 200000
local buffer = {}
local pos = 0
local start = os.clock()
for i = 1, n do
  local p = 1
  while p * 10 <= i do p = p * 10 end
  repeat
    pos = pos + 1
    buffer[pos] = 48 + (i // p) % 10
    p = p // 10
  until p == 0
end
print(pos, os.clock() - start)
