# Makes the sample portal's video clips with ffmpeg: run as
#   cmake -DFFMPEG=... -DOUT=DIR -P make-clips.cmake
# The episode: 150 s of a test pattern with the running time drawn on it and a tone, small
# (320x180, low bitrate) so that every player test can afford it; once as a plain MP4 with its
# index in front (a browser starts playing and seeks through Range requests), once fragmented for
# Media Source Extensions. The advertisement: 15 s of another picture.
set(video_codec -c:v libx264 -preset veryfast -profile:v baseline -pix_fmt yuv420p -b:v 120k
                -g 50 -threads 1)
set(audio_codec -c:a aac -b:a 32k -ac 1)
set(clock "drawtext=font=monospace:text='%{pts\\:hms}':x=10:y=10:fontsize=28:fontcolor=white:box=1:boxcolor=black@0.6")

function(ffmpeg_run)
    execute_process(COMMAND ${FFMPEG} -hide_banner -loglevel error -nostdin -y ${ARGN}
                    RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "ffmpeg failed (${result}): ${ARGN}")
    endif()
endfunction()

file(MAKE_DIRECTORY ${OUT})
ffmpeg_run(-f lavfi -i testsrc2=size=320x180:rate=25:duration=150
           -f lavfi -i sine=frequency=440:sample_rate=44100:duration=150
           -vf ${clock} ${video_codec} ${audio_codec} -movflags +faststart -f mp4
           ${OUT}/episode.mp4.part)
# The same streams, only repackaged: one fragment per key frame after an empty index.
ffmpeg_run(-i ${OUT}/episode.mp4.part -c copy
           -movflags frag_keyframe+empty_moov+default_base_moof -f mp4
           ${OUT}/episode-fragmented.mp4.part)
ffmpeg_run(-f lavfi -i color=c=0x802020:size=320x180:rate=25:duration=15
           -f lavfi -i sine=frequency=880:sample_rate=44100:duration=15
           -vf "drawtext=font=sans:text='AD':x=140:y=70:fontsize=40:fontcolor=white,${clock}"
           ${video_codec} ${audio_codec} -movflags +faststart -f mp4 ${OUT}/advert.mp4.part)
# Renamed only when all three are whole, so an interrupted run leaves nothing that looks done.
foreach(name episode.mp4 episode-fragmented.mp4 advert.mp4)
    file(RENAME ${OUT}/${name}.part ${OUT}/${name})
endforeach()
