# Draws docs/scaling.csv (tools/scaling_study.sh) as docs/scaling.png: one
# panel per column (encode, clean, d/4 and d/2 errors, d erasures) with MB/s
# of codeword against d = n - k, both axes logarithmic, our decoders and
# libfec; the last panel the ratios ours / libfec.
#   gnuplot -e "csv='docs/scaling.csv'; out='docs/scaling.png'" tools/scaling_plot.gp
if (!exists("csv")) csv = 'docs/scaling.csv'
if (!exists("out")) out = 'docs/scaling.png'
if (!exists("subtitle")) subtitle = ''
set terminal pngcairo size 1500,920 font 'DejaVu Sans,11' noenhanced
set output out
set datafile separator ','
set logscale x 2
set logscale y 10
set xrange [1.7:150]
set xtics ('2' 2, '4' 4, '8' 8, '16' 16, '32' 32, '64' 64, '128' 128)
set grid xtics ytics mytics lc rgb '#dddddd'
set format y '%g'
set xlabel 'n - k  (RS(255, k) over 0x11D)'
set ylabel 'MB/s of codeword'
set key top right font ',10'
set multiplot layout 2,3 title 'keldi and libfec on RS(255, k): speed against redundancy' . (subtitle eq '' ? '' : "\n" . subtitle) font ',13'
sel(c, v) = strcol(1) eq c ? v : NaN
BM = 'lw 2 pt 7 lc rgb "#1f77b4"'
EE = 'lw 2 pt 9 lc rgb "#d62728"'
FEC = 'lw 2 pt 5 dt 2 lc rgb "#555555"'

set yrange [0.5:5000]
set title 'encode'
plot csv using 4:(sel('encode', $7)) with linespoints @BM title 'keldi', \
     csv using 4:(sel('encode', $9)) with linespoints @FEC title 'libfec'

set title 'decode, clean words'
plot csv using 4:(sel('clean', $7)) with linespoints @BM title 'keldi BM', \
     csv using 4:(sel('clean', $8)) with linespoints @EE title 'keldi EE', \
     csv using 4:(sel('clean', $9)) with linespoints @FEC title 'libfec'

set title 'decode, d/4 errors'
plot csv using 4:(sel('d/4 errors', $7)) with linespoints @BM title 'keldi BM', \
     csv using 4:(sel('d/4 errors', $8)) with linespoints @EE title 'keldi EE', \
     csv using 4:(sel('d/4 errors', $9)) with linespoints @FEC title 'libfec'

set title 'decode, d/2 errors (t)'
plot csv using 4:(sel('d/2 errors', $7)) with linespoints @BM title 'keldi BM', \
     csv using 4:(sel('d/2 errors', $8)) with linespoints @EE title 'keldi EE', \
     csv using 4:(sel('d/2 errors', $9)) with linespoints @FEC title 'libfec'

set title 'decode, d erasures'
plot csv using 4:(sel('d erasures', $7)) with linespoints @BM title 'keldi BM', \
     csv using 4:(sel('d erasures', $8)) with linespoints @EE title 'keldi EE', \
     csv using 4:(sel('d erasures', $9)) with linespoints @FEC title 'libfec'

set title 'ratio keldi / libfec (best of BM, EE for decoding)'
set ylabel 'ratio (above 1: keldi faster)'
set yrange [0.5:100]
set key top left font ',10'
best(c) = strcol(1) eq c ? ($11 > $10 ? $11 : $10) : NaN
plot csv using 4:(sel('encode', $10)) with linespoints lw 2 pt 7 lc rgb '#1f77b4' title 'encode', \
     csv using 4:(best('clean')) with linespoints lw 2 pt 9 lc rgb '#2ca02c' title 'clean', \
     csv using 4:(best('d/4 errors')) with linespoints lw 2 pt 11 lc rgb '#9467bd' title 'd/4 errors', \
     csv using 4:(best('d/2 errors')) with linespoints lw 2 pt 13 lc rgb '#d62728' title 'd/2 errors', \
     csv using 4:(best('d erasures')) with linespoints lw 2 pt 5 lc rgb '#ff7f0e' title 'd erasures', \
     1 with lines lw 1 lc rgb '#000000' dt 3 notitle
unset multiplot
